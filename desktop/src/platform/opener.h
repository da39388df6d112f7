#pragma once
// Opens a folder, a file or an address with the desktop's own handler for
// it, as a double click would, without waiting for the handler.
#include <expected>
#include <string>
#include <string_view>

namespace mbl::platform {

// The target is handed over as one argument, never through a shell. The
// error is the system's text when the handler cannot be started; what the
// handler does afterwards is not reported.
std::expected<void, std::string> open_with_system(std::string_view target);

}  // namespace mbl::platform
