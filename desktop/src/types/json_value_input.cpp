/*
 * Implements ValueInput, which serves TextInput's pull interface over an already-built Json.
 * current_ points at the value to read next. Each frame holds an open container with an element
 * index or a member iterator.
 */
#include <fmt/format.h>

#include "types/json_input.h"

namespace mbl::json_input {

Result<Kind> ValueInput::peek() {
  switch (current_->type()) {
    case Json::value_t::boolean:
      return Kind::boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return Kind::number;
    case Json::value_t::string:
      return Kind::string;
    case Json::value_t::array:
      return Kind::array;
    case Json::value_t::object:
      return Kind::object;
    default:
      // Null and every other type report Kind::null; this peek never fails.
      return Kind::null;
  }
}

Result<Json> ValueInput::take_scalar() { return *current_; }

Result<void> ValueInput::enter_array() {
  frames_.push_back({current_, 0, {}});
  return {};
}

Result<bool> ValueInput::has_element() {
  Frame& frame = frames_.back();
  if (frame.index < frame.container->size()) {
    // Points current_ at the element so the next peek or take_scalar reads it.
    current_ = &(*frame.container)[frame.index++];
    return true;
  }
  frames_.pop_back();
  return false;
}

Result<void> ValueInput::finish_array(std::size_t read) {
  const std::size_t total = frames_.back().container->size();
  frames_.pop_back();
  // Fails when the array holds more elements than the reader took, e.g. four elements for a reader
  // that stopped at three.
  if (total > read)
    return std::unexpected(
        fmt::format("invalid length {}, expected fewer elements in array", total));
  return {};
}

Result<void> ValueInput::enter_object() {
  frames_.push_back({current_, 0, current_->cbegin()});
  return {};
}

Result<std::optional<std::string>> ValueInput::next_key() {
  Frame& frame = frames_.back();
  if (frame.member == frame.container->cend()) {
    frames_.pop_back();
    return std::optional<std::string>{};
  }
  std::string key = frame.member.key();
  current_ = &frame.member.value();
  ++frame.member;
  return std::optional<std::string>{std::move(key)};
}

}  // namespace mbl::json_input
