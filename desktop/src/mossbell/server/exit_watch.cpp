#include "mossbell/server/exit_watch.h"

#include <asio/experimental/concurrent_channel.hpp>
#include <unistd.h>

#include "mossbell/server/mirror_undo.h"
#include "mossbell/server/server_control.h"

namespace mbl {
namespace {

enum class End { by_itself, stopped };
using EndChannel = asio::experimental::concurrent_channel<void(asio::error_code, End)>;

// The child's pidfd turns readable once it has ended; without one a thread
// of the blocking pool waits (the exit status is kept for the later wait).
asio::awaitable<void> await_process_end(Runtime& runtime, std::shared_ptr<platform::Child> child,
                                        std::shared_ptr<EndChannel> ends) {
  if (child->exit_fd() >= 0) {
    auto executor = co_await asio::this_coro::executor;
    asio::posix::stream_descriptor exit(executor, ::dup(child->exit_fd()));
    asio::error_code ignored;
    co_await exit.async_wait(asio::posix::descriptor_base::wait_read,
                             asio::redirect_error(asio::use_awaitable, ignored));
  } else {
    auto wait = [child] { child->wait(); };
    (void)co_await spawn_blocking(runtime, std::move(wait));
  }
  ends->try_send(asio::error_code{}, End::by_itself);
}

// A stop message and a sender dropped without one both count as a stop.
asio::awaitable<void> await_stop(StopReceiver stop, std::shared_ptr<EndChannel> ends) {
  co_await stop.receive();
  ends->try_send(asio::error_code{}, End::stopped);
}

asio::awaitable<End> first_end(Runtime& runtime, std::shared_ptr<platform::Child> child,
                               StopReceiver stop) {
  auto executor = co_await asio::this_coro::executor;
  auto ends = std::make_shared<EndChannel>(executor, 2);
  runtime.spawn(await_process_end(runtime, std::move(child), ends));
  runtime.spawn(await_stop(std::move(stop), ends));
  co_return co_await ends->async_receive(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> watch_server_exit(App& app, WatchedServer server, StopReceiver stop) {
  Runtime& runtime = app.runtime();
  const End end = co_await first_end(runtime, server.child, std::move(stop));
  // After a stop the whole group gets TERM and, after the grace time, KILL;
  // a server that ended by itself has the rest of its group ended by the
  // wait. The wait returns once both output streams are read to their end.
  auto finish = [child = server.child, end] {
    if (end == End::stopped) child->kill_tree();
    child->wait();
  };
  (void)co_await spawn_blocking(runtime, std::move(finish));
  server.missing->report(server.version_dir);
  app.emit(events::kProcessLog,
           Json(end == End::stopped ? "INFO: 进程已被终止" : "INFO: 进程已退出"));
  // A stop has cleared the slots and undone the mirror itself; a server that
  // ended by itself leaves both to its watcher.
  auto undo_mirror = [&app] { undo_global_git_mirror(app); };
  (void)co_await app.services().get<ServerControl>().forget(runtime, server.child->group().get(),
                                                           std::move(undo_mirror));
  app.emit(events::kProcessExit, nullptr);
}

}  // namespace mbl
