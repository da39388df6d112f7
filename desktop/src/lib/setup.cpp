// The setup step: the application folder becomes the working folder, the
// data layout and the log exist, and the main window is restored and
// watched. Before the log exists, messages go to standard error only.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "elevation/elevation.h"
#include "platform/current_exe.h"
#include "utils/data_layout.h"
#include "lib/lifecycle.h"
#include "lib/main_window.h"
#include "config/data_root.h"
#include "utils/log.h"
#include "utils/logging.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

void prepare_working_folder(const fs::path& folder) {
  std::error_code ec;
  if (const auto status = fs::status(folder, ec); ec || !fs::exists(status)) {
    fs::create_directories(folder, ec);
    if (ec) fmt::print(stderr, "创建应用数据目录失败: {}\n", ec.message());
  }
  ec.clear();
  fs::current_path(folder, ec);
  if (ec) fmt::print(stderr, "设置工作目录失败: {}\n", ec.message());
}

// The application folder by the layout rule; a missing executable path is
// reported before logging exists.
fs::path application_folder_of_this_process() {
  auto exe = platform::current_exe();
  if (!exe) fmt::print(stderr, "获取可执行文件路径失败: {}，回退到当前工作目录\n", exe.error());
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  return application_folder(exe ? std::optional<fs::path>(*exe) : std::nullopt,
                            ec ? std::nullopt : std::optional<fs::path>(cwd));
}

bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace

std::expected<void, std::string> setup_app(App& app) {
  // The managed states are the App's own: they exist before this runs.
  const fs::path folder = application_folder_of_this_process();
  prepare_working_folder(folder);
  if (auto made = ensure_first_run_files(folder); !made) {
    // A folder this user may not write: try again with administrator
    // rights. A relaunch that cannot be started leaves only the error.
    if (is_permission_error(made.error()) && !is_elevated()) (void)elevate_process(app);
    return std::unexpected(made.error().message());
  }
  if (auto logging = init_logging(DataLayout{folder}.data()); !logging) {
    return std::unexpected(std::move(logging.error()));
  }
  LOG_INFO(log::kLib, "应用启动");
  restore_main_window_geometry(app);
  watch_main_window_close(app);
  watch_main_window_destroyed(app);
  return {};
}

}  // namespace mbl
