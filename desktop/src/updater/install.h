#pragma once
// Puts a new executable in place of the running one without a moment in
// which the path holds half a file: the bytes go to a temporary file in the
// same folder, reach the disk, become executable and are renamed over the
// old path. The running process keeps its old image until it restarts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mbl::updater {

std::expected<void, std::string> replace_executable(std::string_view contents,
                                                    const std::filesystem::path& executable);

}  // namespace mbl::updater
