#pragma once
// A response body read as text: a byte-order mark decides the encoding
// when there is one, else the charset its Content-Type names, else UTF-8.
// Bytes that do not decode are replaced (U+FFFD), never refused.
#include <optional>
#include <string>
#include <string_view>

namespace mbl::http {

// UTF-8 text of `body`; `content_type` is the header's value, if any.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

// The charset parameter of a Content-Type value, lower case and unquoted.
std::optional<std::string> content_type_charset(std::string_view content_type);

}  // namespace mbl::http
