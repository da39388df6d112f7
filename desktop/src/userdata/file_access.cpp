/*
 * Reads regular files through a single descriptor and creates new files exclusively. A read opens
 * with O_NONBLOCK and checks the opened descriptor's own status, so a FIFO or a device is refused
 * without waiting. It then restores blocking mode, refuses by st_size against the limit and reads
 * in 64 KiB chunks. New files go through create_exclusive and then finish_created, which closes
 * the descriptor and unlinks the target on any error; create_new_file chains the two around a fill
 * callback. FileDescriptor closes what it holds when destroyed, and a moved-from one holds -1 and
 * closes nothing.
 */
#include "userdata/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "utils/file_write.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

// Must be called right after the failing call, before any other call can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
// cleared again once the descriptor is known to be a regular file.
int open_for_reading(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Reads the current flags first, so only O_NONBLOCK is dropped and the other flags of the open
// stay as they were.
bool make_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Tests the descriptor rather than the path, so the type checked is that of the file actually
// opened. A folder gets its own kind with EISDIR, and a FIFO, device or socket gets not_regular
// with an empty error code.
std::expected<struct stat, ReadFailure> regular_status(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(ReadFailure{ReadFailure::system, last_error()});
  if (S_ISDIR(st.st_mode))
    return std::unexpected(
        ReadFailure{ReadFailure::folder, std::make_error_code(std::errc::is_a_directory)});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadFailure{ReadFailure::not_regular, {}});
  // Blocking mode comes back only once the descriptor is known to be a regular file; a failure
  // here is reported as system.
  if (!make_blocking(fd)) return std::unexpected(ReadFailure{ReadFailure::system, last_error()});
  return st;
}

// Reads to the end, or one byte past `limit` at most: a file that grows
// while it is read is refused like one that was too large from the start.
std::expected<std::string, ReadFailure> read_all(int fd, std::optional<std::uint64_t> limit) {
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{ReadFailure::system, last_error()});
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    // The check follows each appended chunk: with limit 10, a 10-byte file passes, while an 11th
    // byte makes the size 11 > 10 and the read answers too_large.
    if (limit && out.size() > *limit) return std::unexpected(ReadFailure{ReadFailure::too_large, {}});
  }
}

}  // namespace

std::expected<std::string, ReadFailure> read_regular_file(const fs::path& path,
                                                          std::optional<std::uint64_t> limit) {
  // The descriptor is closed on every return path by FileDescriptor's destructor.
  const FileDescriptor fd(open_for_reading(path));
  if (fd.get() < 0) {
    // errno is read before anything else runs. Because open follows links, a dangling link also
    // gives ENOENT and counts as missing.
    const auto kind = errno == ENOENT ? ReadFailure::missing : ReadFailure::system;
    return std::unexpected(ReadFailure{kind, last_error()});
  }
  auto status = regular_status(fd.get());
  if (!status) return std::unexpected(status.error());
  // The size from fstat refuses a large file before any read; read_all repeats the test in case
  // the file grows.
  if (limit && static_cast<std::uint64_t>(status->st_size) > *limit)
    return std::unexpected(ReadFailure{ReadFailure::too_large, {}});
  return read_all(fd.get(), limit);
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileDescriptor> open_regular_source(const fs::path& source) {
  FileDescriptor fd(open_for_reading(source));
  // An open failure and a status failure both collapse into nullopt, and their error detail is
  // dropped.
  if (fd.get() < 0 || !regular_status(fd.get())) return std::nullopt;
  return fd;
}

// Retries reads interrupted by a signal and hands each chunk to write_all, whose first error ends
// the copy. An empty error code means everything up to end of file was written.
std::error_code copy_descriptor(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return {};
    if (auto error = write_all(to, std::string_view(buffer, static_cast<std::size_t>(n))))
      return error;
  }
}

std::expected<int, CreateFailure> create_exclusive(const fs::path& target) {
  // O_EXCL also refuses a symbolic link of that name, dangling or not.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // exists is true only for EEXIST, which O_EXCL gives for any entry of that name, a link
  // included.
  if (fd < 0) return std::unexpected(CreateFailure{errno == EEXIST, last_error()});
  return fd;
}

std::expected<void, CreateFailure> finish_created(const fs::path& target, int fd,
                                                  std::error_code error) {
  // The close always happens; its failure counts only when there was no earlier error, so the
  // first error is the one kept.
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error) return {};
  ::unlink(target.c_str());
  // exists is false here because the file was created by this call, so the failure came from the
  // fill or the close.
  return std::unexpected(CreateFailure{false, error});
}

bool entry_exists(const fs::path& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling link counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

std::error_code remove_entry(const fs::path& path) {
  // A missing entry is success. unlink removes a link itself and fails with the system's error on
  // a folder.
  if (!entry_exists(path)) return {};
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

}  // namespace mbl
