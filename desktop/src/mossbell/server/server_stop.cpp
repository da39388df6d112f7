/*
 * Stopping hands ServerControl::stop a callback that undoes the Git mirror; the status check takes
 * the stop-channel lock and reports whether a sender is stored.
 */
#include "mossbell/server/server_stop.h"

#include "mossbell/server/mirror_undo.h"

namespace mbl {

asio::awaitable<void> stop_server_process(App& app, Runtime& runtime) {
  auto undo_mirror = [&app] { undo_global_git_mirror(app); };
  (void)co_await app.services().get<ServerControl>().stop(runtime, std::move(undo_mirror));
}

asio::awaitable<void> stop_mossbell(App& app) { co_await stop_server_process(app, app.runtime()); }

asio::awaitable<bool> check_mossbell_status(ServerControl& control) {
  auto sender = co_await control.stop_sender().lock();
  co_return sender->has_value();
}

}  // namespace mbl
