#pragma once
// What the scan leaves out: folders by name, the launcher's own versions,
// and how a failure text tells a permission problem.
#include <filesystem>
#include <string>
#include <string_view>

namespace mbl {

// The name, lower-cased, is one of the folders the walks never enter
// (tool chains, system, games, media, cloud folders).
bool is_skipped_name(std::string_view name);

// The path as text, lower-cased, every backslash turned into "/".
std::string normalised_path(const std::filesystem::path& path);

// The normalised versions folder with a final "/": everything below it is
// the launcher's own and is not walked.
std::string exclusion_prefix(const std::filesystem::path& versions_folder);

bool lies_inside(const std::filesystem::path& path, std::string_view prefix);

// A failure text that names missing rights.
bool is_permission_error(std::string_view text);

}  // namespace mbl
