#pragma once
// A run that writes into an installation folder as a whole (a version
// install, npm in that folder) claims the folder first: a second run on the
// same folder is refused while the first holds it, rather than both writing
// into it at once. Claims are kept by this process only.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "utils/text.h"

namespace mbl {

// The refusal of a run that found its folder claimed.
inline constexpr Text kFolderBusy{"该目录正被另一个安装任务使用，请等它结束后再试：{}",
                                  "Another install is working in this folder; try again once it has ended: {}"};

class FolderClaim {
 public:
  // The claim on `folder`, keyed by its canonical path (a link to it or
  // another spelling of it names the same folder; it need not exist yet);
  // none while another run holds it. It is released with the object.
  static std::optional<FolderClaim> take(const std::filesystem::path& folder);

  FolderClaim(FolderClaim&& other) noexcept : key_(std::exchange(other.key_, {})) {}
  FolderClaim& operator=(FolderClaim&&) = delete;
  ~FolderClaim();

 private:
  explicit FolderClaim(std::string key) : key_(std::move(key)) {}
  std::string key_;  // empty once moved from
};

}  // namespace mbl
