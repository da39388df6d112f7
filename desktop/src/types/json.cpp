/*
 * Writes Json values as text in two forms. append_compact emits no white space. append_pretty adds
 * a line break and two spaces per level, and hands scalars and empty containers to the compact
 * writer. Both forms share append_escaped for keys and strings and append_scalar for leaf values,
 * and both walk objects in the stored key order of ordered_json. json_string escapes a single text
 * the same way, after making sure it is valid UTF-8.
 */
#include "types/json.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "types/json_number.h"
#include "platform/utf8.h"

namespace mbl {
namespace {

void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          std::array<char, 8> buf{};
          // Six characters and the terminator fit the eight-byte buffer.
          std::snprintf(buf.data(), buf.size(), "\\u%04x", c);
          out += buf.data();
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void append_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      // Signed and unsigned integers are printed from their own types, so an unsigned value above
      // the int64 range keeps its digits.
      out += std::to_string(value.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      out += json_float_text(value.get<double>());
      break;
    case Json::value_t::string:
      append_escaped(out, value.get_ref<const std::string&>());
      break;
    default:
      out += "null";
      break;  // null; binary and discarded values are never built here
  }
}

void append_compact(std::string& out, const Json& value) {
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out.push_back(',');
      first = false;
      append_escaped(out, key);
      out.push_back(':');
      append_compact(out, member);
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      append_compact(out, element);
    }
    out.push_back(']');
  } else {
    append_scalar(out, value);
  }
}

void append_indent(std::string& out, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// For {"a":[1]} at level 0 this writes "{", a line break, two spaces, "\"a\": [", a line break,
// four spaces, "1", a line break, two spaces, "]", a line break and "}". Nothing follows the
// closing brace.
void append_pretty(std::string& out, const Json& value, int level) {
  if (value.is_object() && !value.empty()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out.push_back(',');
      first = false;
      append_indent(out, level + 1);
      append_escaped(out, key);
      out += ": ";
      append_pretty(out, member, level + 1);
    }
    append_indent(out, level);
    out.push_back('}');
  } else if (value.is_array() && !value.empty()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      append_indent(out, level + 1);
      append_pretty(out, element, level + 1);
    }
    append_indent(out, level);
    out.push_back(']');
  } else {
    append_compact(out, value);  // scalars, [] and {}
  }
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out;
  // Valid text is escaped as it is; only text with an invalid byte sequence goes through the lossy
  // conversion first.
  if (is_valid_utf8(text))
    append_escaped(out, text);
  else
    append_escaped(out, to_utf8_lossy(text));
  return out;
}

std::string write_compact(const Json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string write_pretty(const Json& value) {
  std::string out;
  append_pretty(out, value, 0);
  return out;
}

}  // namespace mbl
