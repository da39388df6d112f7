#pragma once
// Writes extracted entries below one folder, walking every path part by part
// with O_NOFOLLOW from a descriptor of that folder: nothing is ever created
// through a symbolic link or outside the folder, whatever the entries made
// before. Modes are created masked by the umask; setuid, setgid and sticky
// bits are never set.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mbl::archive {

class StagingWriter {
 public:
  static std::expected<StagingWriter, std::string> open(const std::filesystem::path& root);
  StagingWriter(StagingWriter&& other) noexcept;
  StagingWriter& operator=(StagingWriter&&) = delete;
  ~StagingWriter();

  // Paths are safe entry paths ("a/b/c"); missing parent folders are made.
  std::expected<void, std::string> directory(const std::string& rel, mode_t mode);
  // A new regular file, open for writing; fails when the path exists.
  std::expected<int, std::string> create_file(const std::string& rel, mode_t mode);
  std::expected<void, std::string> symlink(const std::string& rel, const std::string& target);
  // A link entry written as a new regular file that holds the link's target
  // text, with the mode a file of that mode gets.
  std::expected<void, std::string> link_as_file(const std::string& rel, std::string_view target, mode_t mode);
  std::expected<void, std::string> hardlink(const std::string& rel, const std::string& existing);
  // Gives the folders their own modes, once nothing more is written below.
  std::expected<void, std::string> finish();

 private:
  explicit StagingWriter(int root_fd) : root_fd_(root_fd) {}
  // A descriptor of the folder that holds `rel`, made when missing; the
  // last part of `rel` is returned in `leaf`. The descriptor is cached.
  std::expected<int, std::string> parent_of(const std::string& rel, std::string& leaf);
  std::expected<int, std::string> walk(const std::string& dir_rel, bool create);

  int root_fd_ = -1;
  std::string cached_dir_;
  int cached_fd_ = -1;
  std::vector<std::pair<std::string, mode_t>> dir_modes_;
};

}  // namespace mbl::archive
