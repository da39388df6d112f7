#pragma once
// The command rows of the extensions manager.
#include "lib/command_table.h"

namespace mbl {

void register_extensions_commands(CommandTable& table);

}  // namespace mbl
