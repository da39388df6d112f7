#pragma once
// Texts and paths in log lines in their debug form: between double quotes,
// so that blanks at the ends and empty texts stay visible.
#include <string>
#include <string_view>

namespace mbl {

// `a "b"\c` -> `"a \"b\"\\c"`: backslashes and double quotes escaped.
std::string debug_quote(std::string_view text);

}  // namespace mbl
