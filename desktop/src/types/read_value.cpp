/*
 * Describes found JSON values for error messages. Each read_value specialization delegates to
 * records::read_from_value with the matching records descriptor. describe_found names the value's
 * kind and, for scalars, shows the value. Strings pass through quote_for_error and floats through
 * float_description_text, so messages never show an exponent.
 */
#include "types/read_value.h"

#include <fmt/format.h>

#include "types/json_number.h"
#include "types/record.h"

namespace mbl {
namespace {

// The text of a found string as errors quote it: in double quotes, with
// the quote, the backslash and control characters escaped.
std::string quote_for_error(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes are compared as unsigned, so bytes from 0x80 up reach the default case and are copied
    // unchanged, keeping UTF-8 text intact.
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

// Gives the phrase for the value actually found: integer `5`, floating point `0.0000001` for 1e-7,
// a quoted string, or just sequence or map for containers.
std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_description_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + quote_for_error(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Null and any other type are described as null.
    default:
      return "null";
  }
}

template <>
std::expected<std::string, std::string> read_value<std::string>(const Json& value) {
  return records::read_from_value<records::Text>(value);
}

template <>
std::expected<bool, std::string> read_value<bool>(const Json& value) {
  return records::read_from_value<records::Boolean>(value);
}

template <>
std::expected<std::uint16_t, std::string> read_value<std::uint16_t>(const Json& value) {
  return records::read_from_value<records::U16>(value);
}

template <>
std::expected<std::int32_t, std::string> read_value<std::int32_t>(const Json& value) {
  return records::read_from_value<records::I32>(value);
}

template <>
std::expected<std::vector<std::string>, std::string> read_value<std::vector<std::string>>(
    const Json& value) {
  return records::read_from_value<records::List<records::Text>>(value);
}

template <>
std::expected<std::vector<std::vector<std::string>>, std::string>
read_value<std::vector<std::vector<std::string>>>(const Json& value) {
  return records::read_from_value<records::List<records::List<records::Text>>>(value);
}

template <>
std::expected<std::vector<std::uint8_t>, std::string> read_value<std::vector<std::uint8_t>>(
    const Json& value) {
  return records::read_from_value<records::List<records::U8>>(value);
}

}  // namespace mbl
