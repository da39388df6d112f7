#pragma once
// The file work of the user-data commands: bounded reads that cannot hang
// on a FIFO or a device, and new files that never replace anything.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace mbl {

// What keeps a file from being read.
struct ReadFailure {
  enum Kind {
    missing,      // nothing at the path (a dangling link included)
    folder,       // a folder: `error` is the system's "is a directory"
    not_regular,  // a FIFO, a device, a socket
    too_large,    // more than the limit
    system,       // any other failure: `error`
  };
  Kind kind;
  std::error_code error;
};

// The whole content of the regular file at `path` (links followed). Opening
// never waits for a FIFO's writer; a regular file larger than `limit`
// is refused before anything is read.
std::expected<std::string, ReadFailure> read_regular_file(
    const std::filesystem::path& path, std::optional<std::uint64_t> limit = std::nullopt);

// Why a new file could not be made.
struct CreateFailure {
  bool exists = false;  // something of that name is there (or appeared)
  std::error_code error;
};

// Creates `target` (never following or replacing anything of that name)
// and fills it through the same descriptor with what `fill` writes to it;
// `fill` answers its first error. On any failure the file created here is
// removed again, so no half file blocks a retry.
template <class Fill>
std::expected<void, CreateFailure> create_new_file(const std::filesystem::path& target, Fill fill);

// An open descriptor, closed with the object.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The regular file at `source` opened for reading (links followed, a FIFO
// is refused without waiting), or nothing.
std::optional<FileDescriptor> open_regular_source(const std::filesystem::path& source);

// Copies everything readable from `from` to `to`.
std::error_code copy_descriptor(int from, int to);

// Opens `target` exclusively for writing; the descriptor or the failure.
std::expected<int, CreateFailure> create_exclusive(const std::filesystem::path& target);
// Closes `fd`; on `error` (or a failing close) removes `target` again.
std::expected<void, CreateFailure> finish_created(const std::filesystem::path& target, int fd,
                                                  std::error_code error);

template <class Fill>
std::expected<void, CreateFailure> create_new_file(const std::filesystem::path& target, Fill fill) {
  auto fd = create_exclusive(target);
  if (!fd) return std::unexpected(fd.error());
  return finish_created(target, *fd, fill(*fd));
}

// Whether anything, even a dangling link, is at `path`.
bool entry_exists(const std::filesystem::path& path);

// Removes the file (or link itself) at `path`; nothing there is no error,
// a folder is one ("is a directory").
std::error_code remove_entry(const std::filesystem::path& path);

}  // namespace mbl
