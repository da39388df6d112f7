#pragma once
#include "lib/command_table.h"

namespace mbl {

// scan_local_mossbell and cancel_scan_local_mossbell.
void register_scan_commands(CommandTable& table);

}  // namespace mbl
