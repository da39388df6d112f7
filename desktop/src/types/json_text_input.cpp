/*
 * Implements TextInput, a pull reader over JSON text. Callers peek at the next value's kind, then
 * take a scalar, enter a container and step through it with has_element or next_key, or skip the
 * value. State is a cursor (pos_), an error mark (mark_), a stack of open container frames with a
 * depth count, and a flag for an object colon still to be read. Errors get their line and column
 * from mark_, so each failure sets mark_ or relies on the one left by the last peek.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "types/json_input.h"
#include "utils/crash.h"
#include "platform/utf8.h"

namespace mbl::json_input {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number too large for 64 bits becomes a float, as it reads back best.
// Only a float beyond the double range is refused; one too small for it
// becomes zero.
std::optional<double> parse_float(std::string_view text) {
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves `value` alone on underflow as well: tell the two
    // apart by the decimal exponent of the first significant digit.
    const bool negative = text.front() == '-';
    std::string_view body = negative ? text.substr(1) : text;
    const auto e = body.find_first_of("eE");
    std::string_view mantissa = body.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view exp_text = body.substr(e + 1);
      if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
      std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    }
    const auto dot = mantissa.find('.');
    const auto int_digits =
        static_cast<long>(dot == std::string_view::npos ? mantissa.size() : dot);
    const auto first = mantissa.find_first_of("123456789");
    // order makes the mantissa 0.d... × 10^order: "123.4" gives 3; "0.001" gives 1 - 4 = -3, plus
    // one for the dot before the first digit, so -2.
    long order = first == std::string_view::npos ? 0 : int_digits - static_cast<long>(first);
    if (dot != std::string_view::npos && first != std::string_view::npos && first > dot) ++order;
    // A positive total means the magnitude is at least 1, so the range error was overflow: "1e400"
    // gives 401 and is refused, while "1e-400" gives -399 and becomes 0.0 (or -0.0 after a minus).
    if (order + exponent > 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
  }
  return value;
}

}  // namespace

std::string TextInput::fail(std::string message) const {
  const std::string_view seen = text_.substr(0, std::min(mark_, text_.size()));
  const auto line = 1 + std::count(seen.begin(), seen.end(), '\n');
  const auto last_feed = seen.rfind('\n');
  const auto column =
      last_feed == std::string_view::npos ? seen.size() : seen.size() - last_feed - 1;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::unexpected<std::string> TextInput::fail_here(std::string_view message) {
  mark_ = at_end() ? text_.size() : pos_ + 1;
  return std::unexpected(fail(std::string(message)));
}

std::unexpected<std::string> TextInput::fail_eof(std::string_view message) {
  // End-of-text errors point just after the last character; "[1," reports column 3.
  mark_ = text_.size();
  return std::unexpected(fail(std::string(message)));
}

void TextInput::skip_white_space() {
  while (!at_end()) {
    const char c = current();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// object_step leaves the ':' after a key unread, and whatever reads the member's value next goes
// through peek, which takes the colon here. This lets next_key return the key before the value is
// examined.
Result<void> TextInput::take_colon_if_pending() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  skip_white_space();
  if (at_end()) return fail_eof("EOF while parsing an object");
  if (current() != ':') return fail_here("expected `:`");
  consume();
  return {};
}

Result<Kind> TextInput::peek() {
  if (auto colon = take_colon_if_pending(); !colon) return std::unexpected(colon.error());
  skip_white_space();
  if (at_end()) return fail_eof("EOF while parsing a value");
  // Marks the value's first character, so errors later raised through plain fail, such as number
  // out of range, point here.
  mark_ = pos_ + 1;
  switch (current()) {
    case 'n':
      return Kind::null;
    case 't':
    case 'f':
      return Kind::boolean;
    case '"':
      return Kind::string;
    case '[':
      return Kind::array;
    case '{':
      return Kind::object;
    default:
      if (current() == '-' || is_digit(current())) return Kind::number;
      return fail_here("expected value");
  }
}

// Containers must go through enter_array, enter_object or skip; reaching the default case panics.
Result<Json> TextInput::take_scalar() {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case Kind::null:
    case Kind::boolean:
      return read_literal();
    case Kind::number:
      return read_number();
    case Kind::string: {
      auto text = read_string();
      if (!text) return std::unexpected(text.error());
      return Json(std::move(*text));
    }
    default:
      panic("take_scalar called on an array or object");
  }
}

// Compares character by character, so "nul" at end reports EOF while "nulx" reports expected ident
// at x. Characters after the word are left for the enclosing step or finish_text.
Result<Json> TextInput::read_literal() {
  const char first = current();
  const std::string_view word = first == 'n' ? "null" : first == 't' ? "true" : "false";
  for (const char expected : word) {
    if (at_end()) return fail_eof("EOF while parsing a value");
    if (current() != expected) return fail_here("expected ident");
    consume();
  }
  if (first == 'n') return Json(nullptr);
  return Json(first == 't');
}

Result<Json> TextInput::read_number() {
  const std::size_t start = pos_;
  auto digits = [this] {
    while (!at_end() && is_digit(current())) consume();
  };
  // At least one digit must follow here.
  auto required_digit = [this]() -> Result<void> {
    if (at_end()) return fail_eof("EOF while parsing a value");
    if (!is_digit(current())) return fail_here("invalid number");
    return {};
  };
  // Follows the JSON number grammar: optional minus, then a lone 0 or a digit run. The fraction
  // and the exponent each need at least one digit. "01" fails at the 1; "1." and "1e" fail for a
  // missing digit.
  if (current() == '-') consume();
  if (auto r = required_digit(); !r) return std::unexpected(r.error());
  if (current() == '0') {
    consume();
    if (!at_end() && is_digit(current())) return fail_here("invalid number");
  } else {
    digits();
  }
  bool is_float = false;
  if (!at_end() && current() == '.') {
    is_float = true;
    consume();
    if (auto r = required_digit(); !r) return std::unexpected(r.error());
    digits();
  }
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    is_float = true;
    consume();
    if (!at_end() && (current() == '+' || current() == '-')) consume();
    if (auto r = required_digit(); !r) return std::unexpected(r.error());
    digits();
  }
  const std::string_view text = text_.substr(start, pos_ - start);
  // Integers try int64 when negative and uint64 otherwise. A value that fits neither, such as
  // -9223372036854775809, falls through and is read as a double.
  if (!is_float) {
    if (text.front() == '-') {
      std::int64_t value = 0;
      const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
      if (res.ec == std::errc()) return Json(value);
    } else {
      std::uint64_t value = 0;
      const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
      if (res.ec == std::errc()) return Json(value);
    }
  }
  const auto value = parse_float(text);
  if (!value) return std::unexpected(fail("number out of range"));
  return Json(*value);
}

Result<std::string> TextInput::read_string() {
  consume();  // the opening quote
  std::string out;
  for (;;) {
    if (at_end()) return fail_eof("EOF while parsing a string");
    const char c = current();
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') {
      consume();
      return out;
    }
    if (c == '\\') {
      consume();
      if (auto r = read_escape(out); !r) return std::unexpected(r.error());
    } else if (byte < 0x20) {
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (byte < 0x80) {
      out.push_back(c);
      consume();
    } else if (auto r = read_utf8(out); !r) {
      return std::unexpected(r.error());
    }
  }
}

// Called after the backslash is consumed; the escape letter is consumed before the switch, so
// read_hex4 starts at the first hex digit.
Result<void> TextInput::read_escape(std::string& out) {
  if (at_end()) return fail_eof("EOF while parsing a string");
  const char c = current();
  consume();
  switch (c) {
    case '"':
      out.push_back('"');
      return {};
    case '\\':
      out.push_back('\\');
      return {};
    case '/':
      out.push_back('/');
      return {};
    case 'b':
      out.push_back('\b');
      return {};
    case 'f':
      out.push_back('\f');
      return {};
    case 'n':
      out.push_back('\n');
      return {};
    case 'r':
      out.push_back('\r');
      return {};
    case 't':
      out.push_back('\t');
      return {};
    case 'u':
      break;
    default:
      return std::unexpected(fail("invalid escape"));
  }
  auto first = read_hex4();
  if (!first) return std::unexpected(first.error());
  unsigned cp = *first;
  if (cp >= 0xDC00 && cp <= 0xDFFF)
    return std::unexpected(fail("lone leading surrogate in hex escape"));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (const char expected : {'\\', 'u'}) {
      if (at_end()) return fail_eof("EOF while parsing a string");
      if (current() != expected) return fail_here("unexpected end of hex escape");
      consume();
    }
    auto second = read_hex4();
    if (!second) return std::unexpected(second.error());
    if (*second < 0xDC00 || *second > 0xDFFF)
      return std::unexpected(fail("lone leading surrogate in hex escape"));
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
  }
  append_utf8(out, cp);
  return {};
}

Result<unsigned> TextInput::read_hex4() {
  unsigned value = 0;
  // Exactly four hex digits of either case, most significant first, so the result is at most
  // 0xFFFF.
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail_eof("EOF while parsing a string");
    const int digit = hex_value(current());
    if (digit < 0) return fail_here("invalid escape");
    value = value * 16 + static_cast<unsigned>(digit);
    consume();
  }
  return value;
}

// One multi-byte UTF-8 sequence, checked by the well-formedness rule of
// utils/utf8.h; the error stands at the first byte that breaks it.
Result<void> TextInput::read_utf8(std::string& out) {
  // A byte that cannot start a sequence of two or more bytes is refused at that byte.
  const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(current()));
  if (lead.length < 2) return fail_here("invalid unicode code point");
  out.push_back(current());
  consume();
  // Each following byte is checked against its position in the sequence. The error stands at the
  // first byte that fails.
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (at_end()) return fail_eof("EOF while parsing a string");
    if (!lead.accepts(i, static_cast<unsigned char>(current())))
      return fail_here("invalid unicode code point");
    out.push_back(current());
    consume();
  }
  return {};
}

// enter_array and enter_object open counted frames, which count against kDepthLimit; skip opens
// uncounted ones, so skipped nesting is not limited. The limit is checked before the bracket is
// consumed, so the error points at it.
Result<void> TextInput::open(bool object, bool counted) {
  if (counted && depth_ >= kDepthLimit) return fail_here("recursion limit exceeded");
  consume();
  if (counted) ++depth_;
  frames_.push_back({object, true, counted});
  return {};
}

void TextInput::close() {
  if (frames_.back().counted) --depth_;
  frames_.pop_back();
}

// Precondition: the next value is an array, since open consumes whatever character stands there.
Result<void> TextInput::enter_array() {
  if (auto kind = peek(); !kind) return std::unexpected(kind.error());
  return open(false, true);
}

Result<void> TextInput::enter_object() {
  if (auto kind = peek(); !kind) return std::unexpected(kind.error());
  return open(true, true);
}

// Returns false after consuming ']' and true when a value follows. After the first element a comma
// is required, and ']' right after it is a trailing comma: "[1,]" fails at the ].
Result<bool> TextInput::array_step(Frame& frame) {
  skip_white_space();
  if (at_end()) return fail_eof("EOF while parsing a list");
  if (current() == ']') {
    consume();
    return false;
  }
  if (!frame.first) {
    if (current() != ',') return fail_here("expected `,` or `]`");
    consume();
    skip_white_space();
    if (at_end()) return fail_eof("EOF while parsing a value");
    if (current() == ']') return fail_here("trailing comma");
  }
  frame.first = false;
  return true;
}

// Works like array_step, but also reads the key and sets colon_pending_ for the next peek. An
// empty optional means the '}' was consumed.
Result<std::optional<std::string>> TextInput::object_step(Frame& frame) {
  skip_white_space();
  if (at_end()) return fail_eof("EOF while parsing an object");
  if (current() == '}') {
    consume();
    return std::optional<std::string>{};
  }
  if (!frame.first) {
    if (current() != ',') return fail_here("expected `,` or `}`");
    consume();
    skip_white_space();
    if (at_end()) return fail_eof("EOF while parsing a value");
    if (current() == '}') return fail_here("trailing comma");
  }
  if (current() != '"') return fail_here("key must be a string");
  frame.first = false;
  auto key = read_string();
  if (!key) return std::unexpected(key.error());
  colon_pending_ = true;
  return std::optional<std::string>{std::move(*key)};
}

// Closes the frame itself when the array ends, so parse_value never closes containers.
Result<bool> TextInput::has_element() {
  auto more = array_step(frames_.back());
  if (more && !*more) close();
  return more;
}

Result<std::optional<std::string>> TextInput::next_key() {
  auto key = object_step(frames_.back());
  if (key && !*key) close();
  return key;
}

// For readers that stop after a fixed count, the array must end here. An extra element reports
// trailing characters at that element; a comma followed by ']' reports trailing comma.
Result<void> TextInput::finish_array(std::size_t) {
  skip_white_space();
  if (at_end()) return fail_eof("EOF while parsing a list");
  if (current() == ']') {
    consume();
    close();
    return {};
  }
  if (current() == ',') {
    consume();
    skip_white_space();
    if (!at_end() && current() == ']') return fail_here("trailing comma");
  }
  return fail_here("trailing characters");
}

// Skips one value of any depth without building it or recursing, and base marks the frame level
// where the value began. Scalars are still fully read, so a malformed scalar inside still fails.
Result<void> TextInput::skip() {
  const std::size_t base = frames_.size();
  for (;;) {
    auto kind = peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == Kind::array || *kind == Kind::object) {
      if (auto r = open(*kind == Kind::object, false); !r) return r;
    } else if (auto value = take_scalar(); !value) {
      return std::unexpected(value.error());
    }
    // Climb out of every container that ends here; stop at the next value.
    bool value_follows = false;
    // When a value follows, the outer loop runs again. An ended container is closed and its parent
    // is stepped in turn until base is reached.
    while (frames_.size() > base && !value_follows) {
      Frame& frame = frames_.back();
      if (frame.object) {
        auto key = object_step(frame);
        if (!key) return std::unexpected(key.error());
        value_follows = key->has_value();
      } else {
        auto more = array_step(frame);
        if (!more) return std::unexpected(more.error());
        value_follows = *more;
      }
      if (!value_follows) close();
    }
    if (!value_follows) return {};
  }
}

Result<void> TextInput::finish_text() {
  skip_white_space();
  if (!at_end()) return fail_here("trailing characters");
  return {};
}

}  // namespace mbl::json_input
