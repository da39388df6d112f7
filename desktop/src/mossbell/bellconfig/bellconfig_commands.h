#pragma once
// The rows of the configuration commands.
#include "lib/command_table.h"

namespace mbl {

void register_bellconfig_commands(CommandTable& table);

}  // namespace mbl
