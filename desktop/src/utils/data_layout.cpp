/*
 * Works out the application folder from the executable's path and the working folder. A path
 * holding a "target" then "debug" or "release" pair falls back to the working folder. A last
 * component "desktop" is then dropped, and "." stands in wherever a folder comes out empty.
 */
#include "utils/data_layout.h"

#include <iterator>
#include <system_error>

#include "platform/current_exe.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSourceFolderName = "desktop";

std::optional<fs::path> working_folder() {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return cwd;
}

// "/home/u/repo/desktop" becomes "/home/u/repo"; a bare "desktop" has an empty parent and so
// becomes ".".
fs::path without_source_folder(fs::path folder) {
  if (folder.filename() == kSourceFolderName) folder = folder.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

bool is_build_tree(const fs::path& folder) {
  for (auto it = folder.begin(); it != folder.end(); ++it) {
    const auto next = std::next(it);
    if (next == folder.end()) break;
    if (*it == "target" && (*next == "debug" || *next == "release")) return true;
  }
  return false;
}

fs::path application_folder(const std::optional<fs::path>& exe, const std::optional<fs::path>& cwd) {
  if (!exe) return cwd.value_or(".");
  fs::path folder = exe->parent_path();
  if (folder.empty()) folder = ".";
  // "/x/target/release" matches on the neighbouring pair, so the working folder is used instead.
  if (is_build_tree(folder)) folder = cwd.value_or(".");
  return without_source_folder(std::move(folder));
}

DataLayout current_data_layout() {
  auto exe = platform::current_exe();
  return {application_folder(exe ? std::optional<fs::path>(*exe) : std::nullopt, working_folder())};
}

}  // namespace mbl
