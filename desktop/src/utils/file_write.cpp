/*
 * Writes files so that a reader sees either the old content or the new one. The bytes fill a
 * uniquely named temporary file beside the target and are flushed with fsync. Only then does the
 * file take the target's name: by rename to replace it, or by a hard link to create it only when
 * absent. The folder is flushed after that. Each public call asks the test refusal hook first, and
 * any failure after the temporary file exists unlinks it.
 */
#include "utils/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace mbl {
namespace fs = std::filesystem;
namespace {

// An installed, non-empty hook decides for this path; without one nothing is refused.
std::optional<std::error_code> refused(const fs::path& path) {
  const auto hook = write_refusal_slot().get();
  return hook && *hook ? (*hook)(path) : std::nullopt;
}

// errno is read when this is called, so it must come straight after the failing call.
std::error_code last_error() { return {errno, std::generic_category()}; }

// A name no other writer of this process or another one uses at once.
fs::path temporary_beside(const fs::path& path) {
  // The process id separates processes and the atomic counter separates calls within one:
  // "/d/cfg.json" in process 4242 on the third call gives "/d/.cfg.json.tmp-4242-3". Staying in
  // the same folder keeps the later rename on one file system.
  static std::atomic<unsigned long> counter{0};
  return path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                               std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

// The rename itself is only durable once the folder is flushed as well.
void sync_folder(const fs::path& folder) {
  // An empty parent, as for a bare file name, means the current folder; a folder that cannot be
  // opened is simply not flushed.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A flushed temporary file beside `path`, filled by `fill`; nothing is left
// behind when that fails.
template <class Fill>
std::expected<fs::path, std::error_code> flushed_temporary(const fs::path& path, Fill fill) {
  const fs::path temp = temporary_beside(path);
  // O_EXCL makes the open fail rather than reuse an existing name. The umask reduces 0666, which
  // is why an exact mode is set later with fchmod.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  std::error_code error = fill(fd);
  // The data must be on disk before the name switches, or a crash could leave the target name on
  // partial content. A close error counts only when nothing failed earlier, so the first error is
  // reported.
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (error) {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  return temp;
}

std::expected<void, std::error_code> rename_into_place(const fs::path& temp, const fs::path& path) {
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  sync_folder(path.parent_path());
  return {};
}

// A file system without hard links (FAT, exFAT) still refuses to replace
// an existing name on a rename that is told not to.
std::error_code link_without_replacing(const fs::path& temp, const fs::path& path) {
  // A hard link fails with EEXIST when the name is taken and never replaces it. Only EPERM or
  // EOPNOTSUPP, meaning no hard links on this file system, lead to the RENAME_NOREPLACE rename.
  if (::link(temp.c_str(), path.c_str()) == 0) return {};
  if (errno != EPERM && errno != EOPNOTSUPP) return last_error();
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  return last_error();
}

// The bytes, then the source's mode and modification time: the writes set
// the time, so it goes last.
std::error_code copy_keeping(int in, const struct stat& status, int out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (auto error = write_all(out, {buffer, static_cast<std::size_t>(n)})) return error;
  }
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  if (::fchmod(out, status.st_mode & 07777) != 0) return last_error();
  // UTIME_OMIT leaves the access time alone; the second entry copies the source's modification
  // time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  if (::futimens(out, times) != 0) return last_error();
  return {};
}

std::expected<fs::path, std::error_code> copied_temporary(int in, const fs::path& destination) {
  struct stat status {};
  // fstat on the open descriptor checks the very file being read. A FIFO, folder or device is
  // refused with not_supported.
  if (::fstat(in, &status) != 0) return std::unexpected(last_error());
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_supported));
  return flushed_temporary(destination, [&](int out) { return copy_keeping(in, status, out); });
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
  auto temp = flushed_temporary(path, [&](int fd) {
    std::error_code error = write_all(fd, bytes);
    if (!error && mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) error = last_error();
    return error;
  });
  if (!temp) return std::unexpected(temp.error());
  return rename_into_place(*temp, path);
}

std::expected<bool, std::error_code> create_file_if_absent(const fs::path& path,
                                                           std::string_view bytes) {
  if (auto error = refused(path)) return std::unexpected(*error);
  auto temp = flushed_temporary(path, [&](int fd) { return write_all(fd, bytes); });
  if (!temp) return std::unexpected(temp.error());
  std::error_code error = link_without_replacing(*temp, path);
  ::unlink(temp->c_str());
  if (error == std::errc::file_exists) return false;
  if (error) return std::unexpected(error);
  sync_folder(path.parent_path());
  return true;
}

std::expected<void, std::error_code> copy_file_atomically(const fs::path& source,
                                                          const fs::path& destination) {
  if (auto error = refused(destination)) return std::unexpected(*error);
  // Not blocking on open: a FIFO put in the file's place must not hang the copy.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return std::unexpected(last_error());
  auto temp = copied_temporary(in, destination);
  ::close(in);
  if (!temp) return std::unexpected(temp.error());
  return rename_into_place(*temp, destination);
}

platform::OverrideSlot<WriteRefusal>& write_refusal_slot() {
  static platform::OverrideSlot<WriteRefusal> slot;
  return slot;
}

}  // namespace mbl
