#pragma once
// The rows of the resource migration's commands.
#include "lib/command_table.h"

namespace mbl {

void register_migration_commands(CommandTable& table);

}  // namespace mbl
