#pragma once
// The generic JSON value of the program and its two written forms.
//
// `Json` keeps object keys in first-insertion order; a key repeated in a
// parsed text keeps its first place and takes the later value.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace mbl {

using Json = nlohmann::ordered_json;

// Compact form: no white space outside strings. Strings escape only the
// quotation mark, the reverse solidus and U+0000..U+001F; floats use the
// shortest text that reads back to the same value (100.0, 1e17, 1e-7), and
// a non-finite float is written as null.
std::string write_compact(const Json& value);

// A text as a JSON string, escaped as the compact form escapes strings;
// invalid UTF-8 is replaced (U+FFFD), never refused, so the result is
// always a valid script literal.
std::string json_string(std::string_view text);

// Pretty form of the settings file: two spaces per level, "key": value,
// empty arrays and objects as [] and {}, no line break after the end.
std::string write_pretty(const Json& value);

}  // namespace mbl
