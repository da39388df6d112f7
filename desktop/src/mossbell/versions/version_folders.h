#pragma once
// The versions folder data/mossbell and the rules by which its entries are
// versions, links and installations with their dependencies. Everything is
// computed afresh from the disk on each call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/text.h"

namespace mbl {

// data/mossbell beside the settings file.
std::filesystem::path versions_dir();

// The folder of a version: versions_dir() joined with the name.
std::filesystem::path version_dir(std::string_view version);

// The name check of the versions commands: not empty once trimmed, no
// "..", no separator of either kind. Beyond that a name must be one plain
// entry of the versions folder: not ".", no ":" (a drive on the designed
// system) and no NUL.
bool is_valid_version_name(std::string_view name);
// The refusal of a name that fails it.
inline constexpr Text kInvalidVersionName{"无效的版本号", "Invalid version number"};

// Names of the installed versions in listing order: folders (links
// followed) whose name is valid UTF-8 and does not begin with ".".
std::vector<std::string> installed_version_names(const std::filesystem::path& dir);

// node_modules inside `folder` exists, can be listed and is not empty.
bool has_dependencies(const std::filesystem::path& folder);

// The entry itself (not its target) is a link.
bool is_link(const std::filesystem::path& path);

// The entry exists, links followed.
bool exists_through_links(const std::filesystem::path& path);

// The "version" string of a package.json, when the file reads as a JSON
// object that has one.
std::optional<std::string> package_version(const std::filesystem::path& file);

}  // namespace mbl
