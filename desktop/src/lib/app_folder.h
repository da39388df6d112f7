#pragma once
// The application folder of the setup step: the executable's folder, except
// for a launcher run from a build tree, which works in the folder it was
// started from.
#include <filesystem>
#include <optional>

namespace mbl {

// True when two neighbouring components of `folder` are "target" followed
// by "debug" or "release" (exact case).
bool is_build_tree(const std::filesystem::path& folder);

// `exe_folder`, or for a build tree the working folder `cwd` ("." when it
// cannot be read) without a last component "desktop", the desktop
// program's source folder.
std::filesystem::path application_folder(const std::filesystem::path& exe_folder,
                                         const std::optional<std::filesystem::path>& cwd);

// Asks the system: the executable's folder by the rule above; without an
// executable path (reported on standard error) the working folder, or ".".
std::filesystem::path current_application_folder();

}  // namespace mbl
