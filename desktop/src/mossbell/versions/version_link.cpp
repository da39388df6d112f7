/*
 * Creates a version link in one of two ways. Without replace it is created directly; with replace
 * it is built under a temporary name and renamed over the existing link.
 */
#include "mossbell/versions/version_link.h"

#include <unistd.h>

#include <string>

namespace mbl {

namespace fs = std::filesystem;

std::expected<void, std::error_code> make_version_link(const fs::path& target, const fs::path& link,
                                                       bool replace) {
  std::error_code ec;
  if (!replace) {
    fs::create_directory_symlink(target, link, ec);
    if (ec) return std::unexpected(ec);
    return {};
  }
  // A hidden name beside the link: the listings skip it if it is left over.
  const auto temporary = link.parent_path() /
                         ("." + link.filename().string() + ".link-" + std::to_string(::getpid()));
  // Clears a temporary left behind under the same process id. Its error is overwritten by the next
  // call.
  fs::remove(temporary, ec);
  fs::create_directory_symlink(target, temporary, ec);
  if (ec) return std::unexpected(ec);
  fs::rename(temporary, link, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace mbl
