#pragma once
// What the exit stops: the desktop window, a running version install and
// disk scan, the MossBell server with its process tree (and the global Git
// mirror setting its start may have made), and a Git child of an extension
// install. run_exit_cleanup (lib/lifecycle.h) drives it.
#include <memory>

#include "lib/app.h"
#include "lib/runtime.h"
#include "types/state.h"

namespace mbl {

// Runs on `runtime`, a runtime of the clean-up's own; `git_pid` is the very
// lock that the extension installs fill.
asio::awaitable<void> cleanup_on_exit(App& app, std::shared_ptr<PidLock> git_pid, Runtime& runtime);

}  // namespace mbl
