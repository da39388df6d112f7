#pragma once
#include "lib/command_table.h"

namespace mbl {

// The chat commands.
void register_chat_commands(CommandTable& table);

}  // namespace mbl
