#pragma once
// A folder is replaced as a whole or not at all: the new content is made
// in a folder beside the target (on the same file system, so the moves are
// renames) and then takes the target's place, the old content stepping
// aside first and coming back when the new one cannot move in.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mbl {

// A new empty folder beside `target`: ".<target name>.<tag>-XXXXXX".
std::expected<std::filesystem::path, std::string> new_folder_beside(const std::filesystem::path& target,
                                                                    std::string_view tag);

// Moves `source` to `target`'s place; an existing target is removed once
// the new one is in. On failure the target is as it was.
std::expected<void, std::string> swap_folder(const std::filesystem::path& source,
                                             const std::filesystem::path& target);

}  // namespace mbl
