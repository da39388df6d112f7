/*
 * Replaces folders by renames only. The old target moves into a fresh private folder beside it,
 * and the source is renamed into the target's place. The old content is then deleted, or moved
 * back when the source could not move in.
 */
#include "utils/folder_swap.h"

#include <fmt/format.h>

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace mbl {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> new_folder_beside(const fs::path& target, std::string_view tag) {
  std::string pattern = (target.parent_path() / fmt::format(".{}.{}-XXXXXX", target.filename().string(), tag)).string();
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(
        fmt::format("cannot create {}: {}", pattern, std::error_code(errno, std::generic_category()).message()));
  return fs::path(pattern);
}

std::expected<void, std::string> swap_folder(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // symlink_status counts a link at the target, even a dangling one, as present, so the link is
  // moved aside rather than followed.
  if (!fs::exists(fs::symlink_status(target, ec))) {
    fs::rename(source, target, ec);
    if (ec) return std::unexpected(fmt::format("cannot move into {}: {}", target.string(), ec.message()));
    return {};
  }
  auto old = new_folder_beside(target, "old");
  if (!old) return std::unexpected(old.error());
  fs::rename(target, *old / "previous", ec);
  if (ec) {
    fs::remove(*old, ec);
    return std::unexpected(fmt::format("cannot replace {}: {}", target.string(), ec.message()));
  }
  fs::rename(source, target, ec);
  if (ec) {
    // The text is built before the restore reuses ec, which would otherwise overwrite the first
    // error.
    const auto text = fmt::format("cannot move into {}: {}", target.string(), ec.message());
    fs::rename(*old / "previous", target, ec);
    fs::remove_all(*old, ec);
    return std::unexpected(text);
  }
  fs::remove_all(*old, ec);
  return {};
}

}  // namespace mbl
