#pragma once
// Hands an address or a folder to the desktop's own handler.
#include <expected>
#include <string>

namespace mbl::shell {

std::expected<void, std::string> open_with_system(const std::string& url_or_path);

}  // namespace mbl::shell
