/*
 * Lists a folder's children and reads devices without following links, with errors formatted as
 * "<message> (os error <n>)". list_folder_entries takes the kind from readdir for files and links.
 * It calls lstat only for other types, which fills in the device; an entry it cannot read keeps
 * its name and carries the error text instead.
 */
#include "finderqv/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace mbl {

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

namespace {

ScanChild read_child(const std::filesystem::path& folder, std::string name) {
  ScanChild child;
  child.name = std::move(name);
  struct stat st {};
  // lstat reports a link itself, not its target; on failure the child keeps kind other and device
  // 0.
  if (::lstat((folder / child.name).c_str(), &st) != 0) {
    child.error = os_error_text(errno);
    return child;
  }
  child.device = st.st_dev;
  if (S_ISLNK(st.st_mode)) child.kind = ScanChild::Kind::link;
  else if (S_ISDIR(st.st_mode)) child.kind = ScanChild::Kind::folder;
  else if (S_ISREG(st.st_mode)) child.kind = ScanChild::Kind::file;
  return child;
}

}  // namespace

std::expected<std::vector<ScanChild>, std::string> list_folder_entries(
    const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::unexpected(os_error_text(errno));
  std::vector<ScanChild> children;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The listing's own type spares a stat call for files and links; only
    // folders need one, for the device they live on.
    if (entry->d_type == DT_REG || entry->d_type == DT_LNK) {
      ScanChild child;
      child.name = std::string(name);
      child.kind = entry->d_type == DT_REG ? ScanChild::Kind::file : ScanChild::Kind::link;
      children.push_back(std::move(child));
    } else {
      children.push_back(read_child(folder, std::string(name)));
    }
  }
  ::closedir(dir);
  return children;
}

// lstat gives the device of a link itself when `folder` is a link.
std::optional<dev_t> folder_device(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

}  // namespace mbl
