#pragma once
// The path of the running executable, with a seam for tests.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace mbl::platform {

// The executable's absolute path, or the system's error text.
std::expected<std::filesystem::path, std::string> current_exe();

// Tests pretend the executable lives elsewhere while the object lives.
class ScopedExePathOverride {
 public:
  explicit ScopedExePathOverride(std::filesystem::path exe);
  ~ScopedExePathOverride();
  ScopedExePathOverride(const ScopedExePathOverride&) = delete;
  ScopedExePathOverride& operator=(const ScopedExePathOverride&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace mbl::platform
