/*
 * Creates extracted entries below one root folder using only descriptor-relative calls. Each
 * operation finds its parent folder through parent_of, which walks from a copy of the root
 * descriptor one part at a time with O_NOFOLLOW, making missing folders. It caches the last parent
 * descriptor, since entries that follow one another often share it. Folders are created 0700 and
 * their wanted modes recorded in dir_modes_; finish applies them, masked by the process umask,
 * after every entry is written.
 */
#include "utils/archive/staging_writer.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mbl::archive {
namespace {

std::string fail(std::string_view what, const std::string& rel, int err) {
  return fmt::format("cannot {} {}: {}", what, rel,
                     std::error_code(err, std::generic_category()).message());
}

// Reads the octal value on the Umask line of /proc/self/status, such as "0022". If the file or the
// line is missing, 022 is assumed.
mode_t process_umask() {
  // umask() itself would have to change the mask to read it.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// Splits only on '/' and drops empty parts, so "" gives no parts and walk stays at the root.
std::vector<std::string> split(const std::string& rel) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rel.size()) {
    const auto slash = rel.find('/', start);
    const auto end = slash == std::string::npos ? rel.size() : slash;
    if (end > start) parts.push_back(rel.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::expected<StagingWriter, std::string> StagingWriter::open(const std::filesystem::path& root) {
  // O_NOFOLLOW makes the open fail when root itself is a symbolic link.
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fail("open", root.string(), errno));
  return StagingWriter(fd);
}

StagingWriter::StagingWriter(StagingWriter&& other) noexcept
    : root_fd_(std::exchange(other.root_fd_, -1)),
      cached_dir_(std::move(other.cached_dir_)),
      cached_fd_(std::exchange(other.cached_fd_, -1)),
      dir_modes_(std::move(other.dir_modes_)) {}

StagingWriter::~StagingWriter() {
  if (cached_fd_ >= 0) ::close(cached_fd_);
  if (root_fd_ >= 0) ::close(root_fd_);
}

// Each step closes the previous descriptor after openat, so only one is held at a time, and the
// caller owns the one returned. Example: "a/b" with create makes a if missing, opens it, then does
// the same for b. A part that is a symlink fails with ELOOP, and a file fails with ENOTDIR.
std::expected<int, std::string> StagingWriter::walk(const std::string& dir_rel, bool create) {
  int fd = ::dup(root_fd_);
  if (fd < 0) return std::unexpected(fail("open", ".", errno));
  for (const auto& part : split(dir_rel)) {
    // EEXIST is accepted here; the openat that follows settles whether the existing name is a
    // folder.
    if (create && ::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(fail("create folder", dir_rel, err));
    }
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      if (err == ELOOP || err == ENOTDIR)
        return std::unexpected(fmt::format("cannot write below {}: it is a link or a file", dir_rel));
      return std::unexpected(fail("open folder", dir_rel, err));
    }
    fd = next;
  }
  return fd;
}

// Example: "a/b/c" gives dir "a/b" and leaf "c", while "c" gives dir "", the root. The descriptor
// belongs to the cache: callers must not close it, and it stays open until a different folder is
// asked for.
std::expected<int, std::string> StagingWriter::parent_of(const std::string& rel, std::string& leaf) {
  const auto slash = rel.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : rel.substr(0, slash);
  leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  if (cached_fd_ >= 0 && dir == cached_dir_) return cached_fd_;
  auto fd = walk(dir, true);
  if (!fd) return fd;
  if (cached_fd_ >= 0) ::close(cached_fd_);
  cached_fd_ = *fd;
  cached_dir_ = dir;
  return cached_fd_;
}

std::expected<void, std::string> StagingWriter::directory(const std::string& rel, mode_t mode) {
  std::string leaf;
  auto parent = parent_of(rel, leaf);
  if (!parent) return std::unexpected(parent.error());
  // Created 0700 so the writer can always fill it. An existing folder at the path is accepted, so
  // a folder entry may repeat or follow files made inside it; an existing file or link is refused.
  if (::mkdirat(*parent, leaf.c_str(), 0700) != 0) {
    const int err = errno;
    struct stat st {};
    if (err != EEXIST || ::fstatat(*parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
      return std::unexpected(fail("create folder", rel, err));
  }
  // Recorded in call order; finish walks this list from last to first.
  dir_modes_.emplace_back(rel, mode & 0777);
  return {};
}

std::expected<int, std::string> StagingWriter::create_file(const std::string& rel, mode_t mode) {
  std::string leaf;
  auto parent = parent_of(rel, leaf);
  if (!parent) return std::unexpected(parent.error());
  // O_EXCL with O_NOFOLLOW refuses any existing name, a dangling symlink included. The umask
  // applies to the mode given here.
  const int fd = ::openat(*parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode & 0777);
  if (fd < 0) return std::unexpected(fail("create", rel, errno));
  return fd;
}

std::expected<void, std::string> StagingWriter::symlink(const std::string& rel, const std::string& target) {
  std::string leaf;
  auto parent = parent_of(rel, leaf);
  if (!parent) return std::unexpected(parent.error());
  // The target text is stored as given; the caller has already decided whether it is allowed.
  if (::symlinkat(target.c_str(), *parent, leaf.c_str()) != 0)
    return std::unexpected(fail("create link", rel, errno));
  return {};
}

std::expected<void, std::string> StagingWriter::link_as_file(const std::string& rel, std::string_view target,
                                                            mode_t mode) {
  auto fd = create_file(rel, mode);
  if (!fd) return std::unexpected(fd.error());
  std::expected<void, std::string> out;
  // The loop stops at the first error through `out`, and a zero-length target leaves an empty
  // file.
  for (std::size_t done = 0; done < target.size() && out;) {
    const ssize_t n = ::write(*fd, target.data() + done, target.size() - done);
    if (n >= 0)
      done += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      out = std::unexpected(fail("write", rel, errno));
  }
  // A close error counts only when the writes succeeded.
  if (::close(*fd) != 0 && out) out = std::unexpected(fail("write", rel, errno));
  return out;
}

// The source folder is walked without creating anything. That descriptor is closed at the end,
// while the parent descriptor belongs to the cache and stays open. With no flags, linkat links to
// the named entry itself without following a symlink.
std::expected<void, std::string> StagingWriter::hardlink(const std::string& rel, const std::string& existing) {
  const auto slash = existing.rfind('/');
  auto from = walk(slash == std::string::npos ? std::string() : existing.substr(0, slash), false);
  if (!from) return std::unexpected(from.error());
  const std::string from_leaf = slash == std::string::npos ? existing : existing.substr(slash + 1);
  std::string leaf;
  auto parent = parent_of(rel, leaf);
  std::expected<void, std::string> out;
  if (!parent)
    out = std::unexpected(parent.error());
  else if (::linkat(*from, from_leaf.c_str(), *parent, leaf.c_str(), 0) != 0)
    out = std::unexpected(fail("create link", rel, errno));
  ::close(*from);
  return out;
}

// Each folder is reopened by path from the root with O_NOFOLLOW. Example: mode 0775 under umask
// 022 becomes 0755. The first failure stops the loop, leaving the remaining folders at 0700.
std::expected<void, std::string> StagingWriter::finish() {
  const mode_t mask = process_umask();
  // Deepest first: a folder that loses its own write or search bit then
  // no longer stands in the way of the folders below it.
  for (auto it = dir_modes_.rbegin(); it != dir_modes_.rend(); ++it) {
    const auto& [rel, mode] = *it;
    auto fd = walk(rel, false);
    if (!fd) return std::unexpected(fd.error());
    const int rc = ::fchmod(*fd, mode & ~mask);
    const int err = errno;
    ::close(*fd);
    if (rc != 0) return std::unexpected(fail("set the mode of", rel, err));
  }
  return {};
}

}  // namespace mbl::archive
