#pragma once
// The two sources a typed reader takes its values from: a generic value
// parsed beforehand (no positions, every key once) or a JSON text read as a
// stream (errors carry a position, repeated keys are seen, and an error is
// reported as soon as the reader meets it, before any later text is looked
// at). Record readers are written once against `Input` and work on both.
//
// Positions in text errors (" at line L column C"): the reader reports the
// last byte it looked at. L counts line feeds up to and including that byte,
// plus one; C counts the bytes of that line up to and including it (0 when
// the byte is itself a line feed). At the end of the text it is the end.
// So a syntax error points at the offending byte, a scalar of the wrong kind
// at its last byte, an array or object of the wrong kind at its opening
// bracket (the reader does not descend into it), a repeated key at its
// closing quote, and a missing field or a short array at the closing bracket.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/json.h"

namespace mbl::json_input {

enum class Kind { null, boolean, number, string, array, object };

template <class T>
using Result = std::expected<T, std::string>;

class Input {
 public:
  virtual ~Input() = default;

  // The kind of the next value, without taking it.
  virtual Result<Kind> peek() = 0;
  // Takes the next value, a scalar, as a generic value.
  virtual Result<Json> take_scalar() = 0;
  // Takes the next value of any kind and depth and drops it.
  virtual Result<void> skip() = 0;

  virtual Result<void> enter_array() = 0;
  // True when another element follows (the next value is that element);
  // false when the array has ended.
  virtual Result<bool> has_element() = 0;
  // The array must end here, after `read` elements.
  virtual Result<void> finish_array(std::size_t read) = 0;

  virtual Result<void> enter_object() = 0;
  // The next key (its value is the next value), or none at the end.
  virtual Result<std::optional<std::string>> next_key() = 0;

  // An error text about what the reader met last, with its position when
  // the source has positions.
  virtual std::string fail(std::string message) const = 0;
};

// Reads from a parsed generic value.
class ValueInput final : public Input {
 public:
  explicit ValueInput(const Json& root) : current_(&root) {}

  Result<Kind> peek() override;
  Result<Json> take_scalar() override;
  Result<void> skip() override { return {}; }
  Result<void> enter_array() override;
  Result<bool> has_element() override;
  Result<void> finish_array(std::size_t read) override;
  Result<void> enter_object() override;
  Result<std::optional<std::string>> next_key() override;
  std::string fail(std::string message) const override { return message; }

 private:
  struct Frame {
    const Json* container;
    std::size_t index;
    Json::const_iterator member;
  };
  const Json* current_;
  std::vector<Frame> frames_;
};

// Reads a JSON text as a stream.
class TextInput final : public Input {
 public:
  explicit TextInput(std::string_view text) : text_(text) {}

  Result<Kind> peek() override;
  Result<Json> take_scalar() override;
  Result<void> skip() override;
  Result<void> enter_array() override;
  Result<bool> has_element() override;
  Result<void> finish_array(std::size_t read) override;
  Result<void> enter_object() override;
  Result<std::optional<std::string>> next_key() override;
  std::string fail(std::string message) const override;

  // After the top value: nothing but white space may follow.
  Result<void> finish_text();

  // Objects and arrays that the typed reader descends into nest at most
  // this deep; skipped values are not counted.
  static constexpr int kDepthLimit = 127;

 private:
  struct Frame {
    bool object = false;
    bool first = true;
    bool counted = true;  // skipped values do not count towards the depth
  };

  bool at_end() const { return pos_ >= text_.size(); }
  char current() const { return text_[pos_]; }
  void skip_white_space();
  // Error at the byte under the cursor (or at the end).
  std::unexpected<std::string> fail_here(std::string_view message);
  // Error at the end of the text.
  std::unexpected<std::string> fail_eof(std::string_view message);
  void consume() { mark_ = ++pos_; }

  Result<void> take_colon_if_pending();
  Result<void> open(bool object, bool counted);
  void close();
  Result<bool> array_step(Frame& frame);
  Result<std::optional<std::string>> object_step(Frame& frame);
  Result<Json> read_literal();
  Result<Json> read_number();
  Result<std::string> read_string();
  Result<void> read_escape(std::string& out);
  Result<unsigned> read_hex4();
  Result<void> read_utf8(std::string& out);

  std::string_view text_;
  std::size_t pos_ = 0;   // next byte to read
  std::size_t mark_ = 0;  // bytes up to and including the last one looked at
  std::vector<Frame> frames_;
  int depth_ = 0;
  bool colon_pending_ = false;
};

}  // namespace mbl::json_input
