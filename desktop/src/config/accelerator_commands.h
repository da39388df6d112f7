#pragma once
#include "lib/command_table.h"

namespace mbl {

// fetch_github_proxies.
void register_accelerator_commands(CommandTable& table);

}  // namespace mbl
