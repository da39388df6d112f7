#pragma once
// What the exit stops: the desktop window, a running version install and
// disk scan, the MossBell server with its process tree (and the global Git
// mirror setting its start may have made), and the Git children of
// extension installs. run_exit_cleanup (lib/lifecycle.h) drives it.
#include "async/runtime.h"
#include "lib/app.h"

namespace mbl {

// Runs on `runtime`, a runtime of the clean-up's own.
asio::awaitable<void> cleanup_on_exit(App& app, Runtime& runtime);

}  // namespace mbl
