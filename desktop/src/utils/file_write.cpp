#include "utils/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace mbl {
namespace fs = std::filesystem;
namespace {

std::optional<std::error_code> refused(const fs::path& path) {
  const auto hook = write_refusal_slot().get();
  return hook && *hook ? (*hook)(path) : std::nullopt;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// A name no other writer of this process or another one uses at once.
fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned long> counter{0};
  return path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                               std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

// The rename itself is only durable once the folder is flushed as well.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::error_code> write_file_atomically(const fs::path& path,
                                                           std::string_view bytes,
                                                           std::optional<fs::perms> mode) {
  if (auto error = refused(path)) return std::unexpected(*error);
  const fs::path temp = temporary_beside(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  std::error_code error = write_all(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (!error && mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = last_error();
  if (error) {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  sync_folder(path.parent_path());
  return {};
}

platform::OverrideSlot<WriteRefusal>& write_refusal_slot() {
  static platform::OverrideSlot<WriteRefusal> slot;
  return slot;
}

}  // namespace mbl
