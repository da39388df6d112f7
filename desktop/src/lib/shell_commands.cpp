/*
 * Implements the few commands the shell answers by itself and binds them to names in the command
 * table. Some rows bind commands declared elsewhere, such as open_directory, is_elevated and the
 * app config pair. Each row gives a name, a function, and how that function's parameters are
 * filled: a named argument from the caller, the injected application or install state, or nothing.
 * Rows are added with add_sync or add_async, depending on the command.
 */
#include "lib/shell_commands.h"

#include <fmt/format.h>

#include "config/open_directory.h"
#include "config/settings_store.h"
#include "elevation/elevation.h"
#include "platform/cpu.h"
#include "utils/system_proxy.h"

namespace mbl {
namespace {

// null without a proxy, else {server, enabled}.
Json system_proxy_info() {
  const auto proxy = read_system_proxy();
  // With no proxy read, the command answers JSON null rather than an object with empty fields.
  if (!proxy) return nullptr;
  return Json{{"server", proxy->server}, {"enabled", proxy->enabled}};
}

}  // namespace

std::string greet(const std::string& name) {
  return fmt::format("Hello, {}! You've been greeted from the backend!", name);
}

std::string get_app_version(App& app) { return app.package_version(); }

void cancel_install(VersionInstallState& state) { state.cancelled.store(true); }

std::uint32_t get_system_cpu_cores() { return platform::logical_processor_count(); }

void register_shell_commands(CommandTable& table) {
  table.add_sync("greet", greet, arg<std::string>("name"));
  table.add_sync("get_app_version", get_app_version, inject::app);
  // The caller must send dirType but may leave out customPath.
  table.add_sync("open_directory", open_directory, inject::app, arg<std::string>("dirType"),
                 optional_arg<std::string>("customPath"));
  table.add_sync("cancel_install", cancel_install, inject::state<VersionInstallState>);
  table.add_sync("get_system_cpu_cores", get_system_cpu_cores);
  table.add_sync("is_elevated", is_elevated);
  table.add_sync("elevate_process", elevate_process, inject::app);
  // The row binds the unnamed-namespace helper directly, so the frontend gets the raw Json value
  // (null or an object).
  table.add_sync("get_system_proxy_info", system_proxy_info);
  table.add_async("get_app_config", get_app_config, inject::app);
  table.add_async("save_app_config", save_app_config, inject::app, arg<AppConfig>("config"));
}

}  // namespace mbl
