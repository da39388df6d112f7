#pragma once
#include "installer/tool_install_state.h"
#include "lib/command_table.h"

namespace mbl {

// Command: stops the running Node.js or Git download.
void cancel_git_node_install(ToolInstallState& state);

// The row of cancel_git_node_install.
void register_installer_commands(CommandTable& table);

}  // namespace mbl
