#pragma once
// A JSON value parsed from a text that a test writes out; a text that does
// not parse is a mistake in the test and throws with the reader's error.
#include <string_view>

#include "types/json.h"

namespace mbl::testing {

Json parsed(std::string_view text);

}  // namespace mbl::testing
