/*
 * Builds the list of scan start points from the text of /proc/self/mountinfo, keeping only mounts
 * whose file system type is in a fixed list of local disk types. Each line is split on blanks, and
 * the type is the word after the lone "-" separator. The mount point is the fifth word with its
 * octal escapes undone. add_once keeps the first position of any path that repeats.
 */
#include "finderqv/scan_roots.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace mbl {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 14> kLocalTypes = {
    "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs",
    "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "zfs"};

// mountinfo writes blanks and some other bytes as \ooo.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs three octal digits after the backslash; a shorter or non-octal tail is
    // copied as it stands. Example: "/mnt/my\040disk" becomes "/mnt/my disk".
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The mount point of a line naming a local disk file system.
std::optional<fs::path> local_mount_point(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  const auto dash = std::find(words.begin(), words.end(), "-");
  // A line with fewer than five words, no separator or nothing after the separator is not taken as
  // a mount.
  if (words.size() < 5 || dash == words.end() || dash + 1 == words.end()) return std::nullopt;
  const std::string_view type = *(dash + 1);
  if (std::find(kLocalTypes.begin(), kLocalTypes.end(), type) == kLocalTypes.end()) return std::nullopt;
  return fs::path(unescape(words[4]));
}

void add_once(std::vector<fs::path>& roots, const fs::path& path) {
  if (std::find(roots.begin(), roots.end(), path) == roots.end()) roots.push_back(path);
}

}  // namespace

std::vector<fs::path> roots_from_mountinfo(std::string_view mountinfo, const fs::path& home) {
  std::vector<fs::path> roots;
  if (!home.empty()) add_once(roots, home);
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);)
    if (auto point = local_mount_point(line)) add_once(roots, *point);
  // If a listed mount has already placed "/", it keeps that earlier position.
  add_once(roots, "/");
  return roots;
}

std::vector<fs::path> scan_roots() {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  const char* home = std::getenv("HOME");
  // An unset or empty HOME leaves the home folder out of the roots.
  return roots_from_mountinfo(text.str(), home && *home ? fs::path(home) : fs::path());
}

}  // namespace mbl
