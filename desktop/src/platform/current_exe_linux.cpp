#include "platform/current_exe.h"

#include <mutex>
#include <system_error>

namespace mbl::platform {
namespace {

std::mutex override_mutex;
std::optional<std::filesystem::path> exe_override;

}  // namespace

std::expected<std::filesystem::path, std::string> current_exe() {
  {
    std::lock_guard hold(override_mutex);
    if (exe_override) return *exe_override;
  }
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return path;
}

ScopedExePathOverride::ScopedExePathOverride(std::filesystem::path exe) {
  std::lock_guard hold(override_mutex);
  previous_ = exe_override;
  exe_override = std::move(exe);
}

ScopedExePathOverride::~ScopedExePathOverride() {
  std::lock_guard hold(override_mutex);
  exe_override = previous_;
}

}  // namespace mbl::platform
