#pragma once
// How an archive's entry names become paths inside an extension folder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

// The archive's top folder: the first part shared by every entry, each of
// which lies inside it ("top/..."). A file at the archive's root means
// there is none, so a lone manifest.json is never taken for a folder.
class TopFolderScan {
 public:
  // False once the archive is known to have no top folder.
  bool add(std::string_view name);
  std::optional<std::string> top() const { return broken_ ? std::nullopt : candidate_; }

 private:
  std::optional<std::string> candidate_;
  bool broken_ = false;
};

// Not empty, not "." or "..", without "/", "\", ":" and NUL.
bool is_single_ordinary_name(std::string_view name);

// The parts of the entry's path below the extension folder, or nothing
// when the entry is skipped: an absolute name, a drive prefix, a NUL, a
// ".." that climbs above its start (before or after the top folder is
// taken off), an empty path, or a ".git" part in any letter case (an
// archive's own Git configuration could make a later Git run execute
// commands).
std::optional<std::vector<std::string>> entry_output_parts(std::string_view name, bool strip_top);

}  // namespace mbl
