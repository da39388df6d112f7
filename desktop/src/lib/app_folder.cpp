/*
 * Chooses the folder the launcher works in. Normally this is the executable's folder. When that
 * folder lies inside a target/debug or target/release tree, it is the working folder with a
 * trailing "desktop" component removed.
 */
#include "lib/app_folder.h"

#include <fmt/format.h>

#include <cstdio>
#include <iterator>

#include "platform/current_exe.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> working_folder() {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return cwd;
}

}  // namespace

bool is_build_tree(const fs::path& folder) {
  // Compares each component with the one after it, so "/a/target/debug/b" matches, while
  // "/a/target" alone or "Target/Debug" does not.
  for (auto it = folder.begin(); it != folder.end(); ++it) {
    const auto next = std::next(it);
    if (next == folder.end()) break;
    if (*it == "target" && (*next == "debug" || *next == "release")) return true;
  }
  return false;
}

fs::path application_folder(const fs::path& exe_folder, const std::optional<fs::path>& cwd) {
  if (!is_build_tree(exe_folder)) return exe_folder;
  fs::path folder = cwd.value_or(".");
  // A launcher started from the desktop source folder works in its parent: a cwd of
  // "/repo/desktop" gives "/repo".
  if (folder.filename() == "desktop") folder = folder.parent_path();
  return folder;
}

fs::path current_application_folder() {
  auto exe = platform::current_exe();
  if (!exe) {
    fmt::print(stderr, "获取可执行文件路径失败: {}，回退到当前工作目录\n", exe.error());
    return working_folder().value_or(".");
  }
  fs::path exe_folder = exe->parent_path();
  // A bare file name has an empty parent, so "." stands in for the working folder.
  if (exe_folder.empty()) exe_folder = ".";
  return application_folder(exe_folder, working_folder());
}

}  // namespace mbl
