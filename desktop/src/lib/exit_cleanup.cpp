/*
 * Stops what is still running when the application exits. run_exit_cleanup closes the desktop
 * window, marks the version install cancelled, builds a runtime of its own and blocks until
 * cleanup_on_exit finishes on it. That coroutine marks the scan cancelled, stops the server,
 * undoes a recorded Git mirror, then ends each Git child's process tree. The blocking calls go
 * through spawn_blocking.
 */
#include "lib/exit_cleanup.h"

#include <optional>

#include "finderqv/scan_state.h"
#include "git/git_children.h"
#include "lib/lifecycle.h"
#include "mossbell/server/desktop_window.h"
#include "mossbell/server/mirror_undo.h"
#include "mossbell/server/server_stop.h"
#include "mossbell/versions/version_install_state.h"
#include "platform/process.h"
#include "utils/crash.h"
#include "utils/log.h"

namespace mbl {
namespace {

asio::awaitable<void> end_process_tree(Runtime& runtime, std::uint32_t pid) {
  auto end_tree = [pid] { platform::kill_process_tree(pid); };
  co_await spawn_blocking(runtime, std::move(end_tree));
}

}  // namespace

asio::awaitable<void> cleanup_on_exit(App& app, Runtime& runtime) {
  app.services().get<ScanState>().cancelled.store(true);
  co_await stop_server_process(app, runtime);
  // A mirror that a crashed earlier run left recorded goes too.
  auto undo_left_over = [&app] { undo_global_git_mirror(app); };
  (void)co_await spawn_blocking(runtime, std::move(undo_left_over));
  for (const auto pid : app.services().get<GitChildren>().take_all()) {
    LOG_INFO(log::kLib, "程序退出：正在终止 git 子进程 PID={}", pid);
    co_await end_process_tree(runtime, pid);
  }
}

void run_exit_cleanup(App& app) {
  if (const auto desktop = app.window(kDesktopWindowLabel)) desktop->close();
  app.services().get<VersionInstallState>().cancelled.store(true);
  // The application's runtime may be busy or stuck; the clean-up must not
  // wait behind its tasks.
  std::optional<Runtime> runtime;
  try {
    // If this runtime cannot be built, the clean-up is skipped entirely.
    runtime.emplace(2, 2);
  } catch (...) {
    return;
  }
  auto done = asio::co_spawn(runtime->io(), cleanup_on_exit(app, *runtime), asio::use_future);
  try {
    done.get();
  } catch (...) {
    // A failed clean-up is reported, and the runtime is still shut down afterwards.
    report_crash(std::current_exception());
  }
  runtime->shutdown();
}

}  // namespace mbl
