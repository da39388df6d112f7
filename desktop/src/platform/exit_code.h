#pragma once
// How logs and error texts name the exit of a child process.
#include <optional>
#include <string>

namespace mbl::platform {

// "Some(1)", or "None" for a run ended by a signal.
std::string exit_code_text(std::optional<int> code);

}  // namespace mbl::platform
