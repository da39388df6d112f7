#pragma once
#include "lib/command_table.h"

namespace mbl {

// The world-info commands.
void register_worldinfo_commands(CommandTable& table);

}  // namespace mbl
