#pragma once
// Lower-casing by the full Unicode rules (special casings such as U+0130
// and the final sigma included), for the extension tests and the list
// orders of the user-data commands.
#include <string>
#include <string_view>

namespace mbl {

// The lower-case form of a UTF-8 text; a text that is not well-formed UTF-8
// is repaired first.
std::string unicode_lower(std::string_view text);

}  // namespace mbl
