#pragma once
// A launcher placed in a fresh temporary folder: the executable's path
// points there, so its settings file and data folders live inside it, and
// the preferred languages are fixed so that no region default depends on
// the machine.
#include <filesystem>

#include "config/region.h"
#include "platform/locale.h"
#include "platform/current_exe.h"
#include "support/temp_dir.h"

namespace mbl::testing {

class TempLauncher {
 public:
  TempLauncher() : exe_(placed_executable(dir_)), languages_({"en-US"}) {}

  std::filesystem::path folder() const { return dir_ / "app"; }
  std::filesystem::path data() const { return folder() / "data"; }
  // A scratch place beside the application folder.
  std::filesystem::path scratch(const std::string& name) const { return dir_ / name; }

 private:
  // The executable must exist: a path that names no file counts as a folder.
  static std::filesystem::path placed_executable(const TempDir& dir) {
    const auto exe = dir / "app/mossbell-launcher";
    write_file(exe, "");
    return exe;
  }

  TempDir dir_;
  platform::ScopedExePathOverride exe_;
  platform::ScopedPreferredLanguages languages_;
};

}  // namespace mbl::testing
