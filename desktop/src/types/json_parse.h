#pragma once
// Parsing a whole JSON text into the generic value. The text must hold one
// value and nothing after it but white space; errors are the reader's texts
// with " at line L column C" (see types/json_input.h for the position rule).
// A key repeated in an object keeps its first place and takes the later
// value.
#include <expected>
#include <string>
#include <string_view>

#include "types/json.h"

namespace mbl {

std::expected<Json, std::string> parse_json(std::string_view text);

}  // namespace mbl
