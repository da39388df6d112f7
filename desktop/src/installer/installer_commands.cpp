/*
 * Exposes the tool-install cancel flag as a synchronous command that only sets it.
 */
#include "installer/installer_commands.h"

namespace mbl {

void cancel_git_node_install(ToolInstallState& state) { state.cancelled.store(true); }

void register_installer_commands(CommandTable& table) {
  table.add_sync("cancel_git_node_install", cancel_git_node_install, inject::state<ToolInstallState>);
}

}  // namespace mbl
