// The relaunch with administrator rights.
#include <fmt/format.h>

#include "elevation/elevation.h"
#include "platform/current_exe.h"
#include "utils/log.h"

namespace mbl {

std::expected<void, std::string> elevate_process(App& app) {
  auto exe = platform::current_exe();
  if (!exe) {
    LOG_ERROR(log::kElevation, "获取当前执行文件路径失败: {}", exe.error());
    return std::unexpected(exe.error());
  }
  LOG_INFO(log::kElevation, "确认提权请求，准备重新启动应用...");
  if (auto started = platform::spawn_detached(elevation_command(*exe, current_arguments(), graphical_environment()));
      !started) {
    std::string text = fmt::format("启动提权进程失败: {}", started.error());
    LOG_ERROR(log::kElevation, "{}", text);
    return std::unexpected(std::move(text));
  }
  LOG_INFO(log::kElevation, "已发起提权后的新进程，当前进程即将退出。");
  // Leaving now would orphan a running server or Git child: stop them and
  // end the way an ordinary exit does.
  app.exit_now(0);
}

}  // namespace mbl
