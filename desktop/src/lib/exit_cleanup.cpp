#include "lib/exit_cleanup.h"

#include <optional>
#include <utility>

#include "finderqv/scan_flags.h"
#include "lib/lifecycle.h"
#include "mossbell/server/mirror_undo.h"
#include "platform/process.h"
#include "utils/crash.h"
#include "utils/log.h"

namespace mbl {
namespace {

constexpr std::string_view kDesktopWindow = "mossbell-desktop";

asio::awaitable<void> end_process_tree(Runtime& runtime, std::uint32_t pid) {
  auto end_tree = [pid] { platform::kill_process_tree(pid); };
  co_await spawn_blocking(runtime, std::move(end_tree));
}

// Stops the server the way the stop command does, holding both locks (in
// the program's order) until its mirror setting is undone.
asio::awaitable<void> stop_server(App& app, Runtime& runtime) {
  ProcessState& state = app.process_state();
  auto stop_tx = co_await state.stop_tx->lock();
  auto pid = co_await state.pid->lock();
  if (!stop_tx->has_value() && !pid->has_value()) co_return;
  LOG_INFO(log::kMossbell, "尝试停止铃苑...");
  if (auto sender = std::exchange(*stop_tx, std::nullopt)) co_await sender->send();
  if (auto id = std::exchange(*pid, std::nullopt)) co_await end_process_tree(runtime, *id);
  auto undo_mirror = [&app] { undo_global_git_mirror(app); };
  co_await spawn_blocking(runtime, std::move(undo_mirror));
}

}  // namespace

asio::awaitable<void> cleanup_on_exit(App& app, std::shared_ptr<PidLock> git_pid,
                                      Runtime& runtime) {
  SCAN_CANCELLED.store(true);
  co_await stop_server(app, runtime);
  auto guard = co_await git_pid->lock();
  if (auto id = std::exchange(*guard, std::nullopt)) {
    LOG_INFO(log::kLib, "程序退出：正在终止 git 子进程 PID={}", *id);
    co_await end_process_tree(runtime, *id);
  }
}

void run_exit_cleanup(App& app) {
  if (const auto desktop = app.window(kDesktopWindow)) desktop->close();
  OwnedArcs& arcs = app.owned_arcs();
  arcs.cancel_flag->store(true);
  const auto git_pid = arcs.git_pid;
  // The application's runtime may be busy or stuck; the clean-up must not
  // wait behind its tasks.
  std::optional<Runtime> runtime;
  try {
    runtime.emplace(2, 2);
  } catch (...) {
    return;
  }
  auto done =
      asio::co_spawn(runtime->io(), cleanup_on_exit(app, git_pid, *runtime), asio::use_future);
  try {
    done.get();
  } catch (...) {
    report_crash(std::current_exception());
  }
  runtime->shutdown();
}

}  // namespace mbl
