#pragma once
// Version links: symbolic links to folders, which stand for the designed
// system's directory junctions.
#include <expected>
#include <filesystem>
#include <system_error>

namespace mbl {

// Makes `link` point to `target`. With `replace`, an existing link at
// `link` is swapped for the new one in one rename, so that the version
// never goes missing in between; without it, anything at `link` (a
// dangling link too) makes the creation fail.
std::expected<void, std::error_code> make_version_link(const std::filesystem::path& target,
                                                       const std::filesystem::path& link,
                                                       bool replace);

}  // namespace mbl
