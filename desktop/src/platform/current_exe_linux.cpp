/*
 * Finds the running executable by reading the /proc/self/exe link, unless a test has put a path in
 * the shared slot, which wins.
 */
#include "platform/current_exe.h"

#include <system_error>

namespace mbl::platform {

OverrideSlot<std::filesystem::path>& exe_path_slot() {
  static OverrideSlot<std::filesystem::path> slot;
  return slot;
}

std::expected<std::filesystem::path, std::string> current_exe() {
  if (auto pretended = exe_path_slot().get()) return *pretended;
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return path;
}

}  // namespace mbl::platform
