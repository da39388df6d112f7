#pragma once
#include "lib/command_table.h"

namespace mbl {

// Rows of check_git, check_git_both and install_git.
void register_git_commands(CommandTable& table);

}  // namespace mbl
