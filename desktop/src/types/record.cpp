/*
 * Holds the non-template parts of the record reader: checking the next value's kind, reading
 * strings, booleans and numbers, and reading a fixed word in its string form or its single-key
 * object form. Each reader peeks at the kind before taking the value, so a wrong kind is reported
 * with the found value named. Every error text passes through in.fail before it is returned.
 */
#include "types/record.h"

namespace mbl::records {
namespace {

std::string invalid_type(std::string_view found, std::string_view expecting) {
  return fmt::format("invalid type: {}, expected {}", found, expecting);
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string word_list_text(std::span<const std::string_view> words) {
  // Three or more words are joined with commas, e.g. a, b, c gives: one of `a`, `b`, `c`.
  if (words.size() == 1) return fmt::format("`{}`", words[0]);
  if (words.size() == 2) return fmt::format("`{}` or `{}`", words[0], words[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", words[i]);
  }
  return out;
}

Result<std::size_t> find_word(Input& in, std::string_view word,
                              std::span<const std::string_view> words) {
  const auto it = std::find(words.begin(), words.end(), word);
  if (it != words.end()) return static_cast<std::size_t>(it - words.begin());
  return std::unexpected(
      in.fail(fmt::format("unknown variant `{}`, expected {}", word, word_list_text(words))));
}

}  // namespace

std::string refuse_kind(Input& in, Kind kind, std::string_view expecting) {
  // Arrays and objects are only peeked here, not consumed, so a caller that carries on must skip
  // them itself; a scalar is taken so that its value can appear in the message, e.g. integer `-1`.
  if (kind == Kind::array) return in.fail(invalid_type("sequence", expecting));
  if (kind == Kind::object) return in.fail(invalid_type("map", expecting));
  auto value = in.take_scalar();
  if (!value) return value.error();
  return in.fail(invalid_type(describe_found(*value), expecting));
}

Result<void> expect_kind(Input& in, Kind kind, std::string_view expecting) {
  auto found = in.peek();
  if (!found) return std::unexpected(found.error());
  if (*found != kind) return std::unexpected(refuse_kind(in, *found, expecting));
  return {};
}

Result<std::string> Text::read(Input& in) {
  if (auto kind = expect_kind(in, Kind::string, "a string"); !kind)
    return std::unexpected(kind.error());
  auto value = in.take_scalar();
  if (!value) return std::unexpected(value.error());
  // expect_kind has already confirmed a string, and the taken scalar belongs to this result, so
  // its text can be moved out.
  return std::move(value->get_ref<std::string&>());
}

Result<bool> Boolean::read(Input& in) {
  if (auto kind = expect_kind(in, Kind::boolean, "a boolean"); !kind)
    return std::unexpected(kind.error());
  auto value = in.take_scalar();
  if (!value) return std::unexpected(value.error());
  return value->get<bool>();
}

Result<Json> read_integer_number(Input& in, std::string_view expecting) {
  if (auto kind = expect_kind(in, Kind::number, expecting); !kind)
    return std::unexpected(kind.error());
  auto value = in.take_scalar();
  if (!value) return value;
  // A number with a fraction or exponent is refused as a wrong kind, e.g. 2.5 for a u16 gives:
  // invalid type: floating point `2.5`, expected u16. Range checks are left to Integer::read,
  // which needs the Json to tell signed from unsigned.
  if (value->is_number_float())
    return std::unexpected(in.fail(invalid_type(describe_found(*value), expecting)));
  return value;
}

Result<double> F64::read(Input& in) {
  if (auto kind = expect_kind(in, Kind::number, "f64"); !kind) return std::unexpected(kind.error());
  auto value = in.take_scalar();
  if (!value) return std::unexpected(value.error());
  return value->get<double>();
}

Result<std::size_t> read_word(Input& in, std::span<const std::string_view> words) {
  auto kind = in.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::string) {
    auto value = in.take_scalar();
    if (!value) return std::unexpected(value.error());
    return find_word(in, value->get_ref<const std::string&>(), words);
  }
  if (*kind != Kind::object) return std::unexpected(refuse_kind(in, *kind, "string or map"));
  // The object form: the count of keys is checked first, then the word,
  // then its value, which must be null.
  if (auto entered = in.enter_object(); !entered) return std::unexpected(entered.error());
  std::size_t keys = 0;
  std::string word;
  std::optional<std::string> value_error;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    // Keys past the first are counted and their values skipped, so the whole object is consumed
    // before the count is judged; both {} and {"a":null,"b":null} fail below.
    if (++keys > 1) {
      if (auto skipped = in.skip(); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    word = std::move(**key);
    auto value_kind = in.peek();
    if (!value_kind) return std::unexpected(value_kind.error());
    if (*value_kind == Kind::null) {
      if (auto taken = in.take_scalar(); !taken) return std::unexpected(taken.error());
    } else {
      // A non-null value is not reported yet; its error is kept so that a wrong key count or an
      // unknown word takes precedence. refuse_kind takes scalars itself, but arrays and objects
      // still need skipping.
      value_error = refuse_kind(in, *value_kind, "unit");
      if (*value_kind == Kind::array || *value_kind == Kind::object) {
        if (auto skipped = in.skip(); !skipped) return std::unexpected(skipped.error());
      }
    }
  }
  if (keys != 1)
    return std::unexpected(in.fail("invalid value: map, expected map with a single key"));
  auto index = find_word(in, word, words);
  if (!index) return index;
  // With words a and b, {"x": 1} reports unknown variant `x`, expected `a` or `b`, while {"a": 1}
  // reports invalid type: integer `1`, expected unit.
  if (value_error) return std::unexpected(*value_error);
  return index;
}

std::string array_form_text(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}

}  // namespace mbl::records
