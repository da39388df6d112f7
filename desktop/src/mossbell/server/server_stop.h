#pragma once
// Stopping the server and asking whether one runs.
#include <asio.hpp>

#include "async/runtime.h"
#include "lib/app.h"
#include "mossbell/server/server_control.h"

namespace mbl {

// The stop of stop_mossbell, the desktop window's close and the exit
// clean-up: the stop message to the exit watcher, the end of the server's
// process group and the undo of the Git mirror its start set, all under
// both locks. Runs on `runtime` (the exit clean-up has one of its own);
// never fails and emits no event.
asio::awaitable<void> stop_server_process(App& app, Runtime& runtime);

// The command stop_mossbell.
asio::awaitable<void> stop_mossbell(App& app);

// True while ServerControl holds a stop sender (a server is watched).
asio::awaitable<bool> check_mossbell_status(ServerControl& control);

}  // namespace mbl
