/*
 * Replaces the executable on Linux by writing it atomically with mode 0755. A failed write becomes
 * a message that names the path and the system error.
 */
#include "updater/install.h"

#include "utils/file_write.h"

namespace mbl::updater {

std::expected<void, std::string> replace_executable(std::string_view contents,
                                                    const std::filesystem::path& executable) {
  using std::filesystem::perms;
  // This is 0755 (rwxr-xr-x): the owner gets all rights, and group and others may read and run the
  // file.
  const auto executable_mode = perms::owner_all | perms::group_read | perms::group_exec |
                               perms::others_read | perms::others_exec;
  auto written = write_file_atomically(executable, contents, executable_mode);
  if (!written)
    return std::unexpected("Failed to install the update: cannot replace " + executable.string() +
                           ": " + written.error().message());
  return {};
}

}  // namespace mbl::updater
