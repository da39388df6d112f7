#pragma once
// The rows of the server control's commands.
#include "lib/command_table.h"

namespace mbl {

// start_mossbell, stop_mossbell, check_mossbell_status, repair_missing_deps
// and open_bell_desktop_window.
void register_server_commands(CommandTable& table);

}  // namespace mbl
