/*
 * Builds a Json tree from text by recursive descent over TextInput's pull interface, then requires
 * that only white space follows the top-level value.
 */
#include "types/json_parse.h"

#include "types/json_input.h"

namespace mbl {
namespace {

using json_input::Kind;
using json_input::Result;
using json_input::TextInput;

Result<Json> parse_value(TextInput& in) {
  auto kind = in.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::array) {
    if (auto r = in.enter_array(); !r) return std::unexpected(r.error());
    Json out = Json::array();
    for (;;) {
      auto more = in.has_element();
      if (!more) return std::unexpected(more.error());
      // has_element has already consumed the ']' and closed the frame, so the array is complete.
      if (!*more) return out;
      auto element = parse_value(in);
      if (!element) return element;
      out.push_back(std::move(*element));
    }
  }
  if (*kind == Kind::object) {
    if (auto r = in.enter_object(); !r) return std::unexpected(r.error());
    Json out = Json::object();
    for (;;) {
      auto key = in.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) return out;
      auto member = parse_value(in);
      if (!member) return member;
      // Assigning by key means a repeated key overwrites the earlier value instead of adding a
      // second member.
      out[**key] = std::move(*member);
    }
  }
  // Any non-container value; take_scalar peeks again, which is harmless because white space and
  // any pending colon are already taken.
  return in.take_scalar();
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  TextInput in(text);
  auto value = parse_value(in);
  if (!value) return value;
  if (auto end = in.finish_text(); !end) return std::unexpected(end.error());
  return value;
}

}  // namespace mbl
