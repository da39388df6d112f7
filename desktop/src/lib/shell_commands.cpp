#include "lib/shell_commands.h"

#include <fmt/format.h>

#include "node/install_flags.h"

namespace mbl {

std::string greet(const std::string& name) {
  return fmt::format("Hello, {}! You've been greeted from the backend!", name);
}

std::string get_app_version(App& app) { return app.package_version(); }

void cancel_install(InstallState& state) { state.cancel_flag->store(true); }

void cancel_git_node_install() { GIT_NODE_INSTALL_CANCELLED.exchange(true); }

void register_shell_commands(CommandTable& table) {
  table.add_sync("greet", greet, arg<std::string>("name"));
  table.add_sync("get_app_version", get_app_version, inject::app);
  table.add_sync("cancel_install", cancel_install, inject::install_state);
  table.add_sync("cancel_git_node_install", cancel_git_node_install);
}

}  // namespace mbl
