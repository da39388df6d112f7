#pragma once
#include "lib/command_table.h"

namespace mbl {

// The release list, installing a version and its dependencies, the
// installed-versions queries, switching, linking and deletion.
void register_version_commands(CommandTable& table);

}  // namespace mbl
