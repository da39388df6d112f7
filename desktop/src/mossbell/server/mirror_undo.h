#pragma once
// The undo test shared by the server stop and the exit clean-up.
#include "lib/app.h"

namespace mbl {

// With the accelerator on (enabled, non-empty prefix) and a Node.js of the
// server that cannot load the import hook (older than 18.19, or of unknown
// version), the start has set the global Git mirror: remove it. Never fails.
void undo_global_git_mirror(App& app);

}  // namespace mbl
