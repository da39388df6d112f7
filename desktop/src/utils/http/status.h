#pragma once
// HTTP status codes as the launcher writes them in texts: the three-digit
// code, a blank and the standard reason phrase ("403 Forbidden"), with
// "<unknown status code>" for a code that has none.
#include <string>
#include <string_view>

namespace mbl::http {

// The standard reason phrase, or an empty view for a code without one.
std::string_view reason_phrase(long code);

// "404 Not Found", "599 <unknown status code>".
std::string status_text(long code);

inline bool is_success(long code) { return code >= 200 && code <= 299; }

}  // namespace mbl::http
