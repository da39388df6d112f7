#pragma once
#include "lib/command_table.h"

namespace mbl {

// Rows of check_nodejs, check_nodejs_both, check_npm and install_nodejs.
void register_node_commands(CommandTable& table);

}  // namespace mbl
