#pragma once
// The path of the running executable, with a seam for tests.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/scoped_override.h"

namespace mbl::platform {

// The executable's absolute path, or the system's error text.
std::expected<std::filesystem::path, std::string> current_exe();

OverrideSlot<std::filesystem::path>& exe_path_slot();

// Tests pretend the executable lives elsewhere while the object lives.
class ScopedExePathOverride : ScopedOverride<std::filesystem::path> {
 public:
  explicit ScopedExePathOverride(std::filesystem::path exe)
      : ScopedOverride(exe_path_slot(), std::move(exe)) {}
};

}  // namespace mbl::platform
