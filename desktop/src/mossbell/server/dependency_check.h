#pragma once
// Which of an installation's top-level npm packages are not installed.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

// The keys of "dependencies" in the installation's package.json, in the
// file's order; "express" and "socket.io" without a package.json; none when
// package.json cannot be read as such an object. A name counts as present
// when node_modules/<name> exists in any form (a scoped name is a nested
// folder); versions are not compared.
std::vector<std::string> find_missing_dependencies(const std::filesystem::path& version_dir);

bool package_present(const std::filesystem::path& version_dir, std::string_view name);

}  // namespace mbl
