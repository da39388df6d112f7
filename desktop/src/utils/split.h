#pragma once
// Cutting a text at every occurrence of one character.
#include <string_view>
#include <vector>

namespace mbl {

// The pieces between the separators, empty ones included: "a,,b" gives
// "a", "", "b"; a text without the separator is one piece.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace mbl
