#pragma once
#include "lib/command_table.h"

namespace mbl {

// The character-card commands and read_local_file.
void register_character_commands(CommandTable& table);

}  // namespace mbl
