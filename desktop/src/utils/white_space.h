#pragma once
// Trimming Unicode White_Space (ASCII's and the wider ones, as UTF-8) from
// program output and from texts the user typed.
#include <cstddef>
#include <string_view>

namespace mbl {

// Without Unicode White_Space at the ends (or at the end only).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// The length in bytes of the one White_Space character `text` starts with,
// 0 when it starts with none.
std::size_t white_space_at_start(std::string_view text);

}  // namespace mbl
