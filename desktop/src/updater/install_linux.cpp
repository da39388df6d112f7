#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mbl::updater {
namespace {

std::string failure(const std::string& what) {
  return "Failed to install the update: " + what + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The rename itself lives in the folder: make it durable too.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<void, std::string> replace_executable(std::string_view contents,
                                                    const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  std::string temp = (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure("cannot create a file in " + folder.string()));

  std::string error;
  if (!write_all(fd, contents))
    error = failure("cannot write " + temp);
  else if (::fsync(fd) != 0)
    error = failure("cannot flush " + temp);
  else if (::fchmod(fd, 0755) != 0)
    error = failure("cannot make " + temp + " executable");
  if (::close(fd) != 0 && error.empty()) error = failure("cannot close " + temp);
  if (error.empty() && ::rename(temp.c_str(), executable.c_str()) != 0)
    error = failure("cannot replace " + executable.string());
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  sync_folder(folder);
  return {};
}

}  // namespace mbl::updater
