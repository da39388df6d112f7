// The setup step: the application folder becomes the working folder, the
// data layout and the log exist, and the main window is restored and
// watched. Before the log exists, messages go to standard error only.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "elevation/elevation.h"
#include "lib/app_folder.h"
#include "lib/lifecycle.h"
#include "lib/main_window.h"
#include "utils/folders.h"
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

bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace

std::expected<void, std::string> setup_app(App& app) {
  // The managed states are the App's own: they exist before this runs.
  const fs::path folder = current_application_folder();
  prepare_working_folder(folder);
  if (auto made = ensure_first_run_files(folder); !made) {
    // A folder this user may not write: try again with administrator
    // rights. A relaunch that cannot be started leaves only the error.
    if (is_permission_error(made.error()) && !is_elevated()) (void)elevate_process(app);
    return std::unexpected(made.error().message());
  }
  if (auto logging = init_logging(folder / "data"); !logging) {
    return std::unexpected(std::move(logging.error()));
  }
  LOG_INFO(log::kLib, "应用启动");
  restore_main_window_geometry(app);
  watch_main_window_close(app);
  watch_main_window_destroyed(app);
  return {};
}

}  // namespace mbl
