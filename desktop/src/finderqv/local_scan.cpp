/*
 * Starts a disk scan for installations in the background and reports it through scan events.
 * scan_local_mossbell claims ScanState.running, starts the elapsed-time timer, builds a ScanRun
 * and posts run_local_scan to the blocking pool before any folder is read. The worker walks every
 * root with ParallelWalk under a watchdog thread and falls back to walk_in_sequence when that walk
 * timed out, threw or counted no entry. ScanEnd sends the final event on every way out.
 */
#include "finderqv/local_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "config/settings_store.h"
#include "finderqv/detect_installation.h"
#include "finderqv/scan_rules.h"
#include "finderqv/scan_walk.h"
#include "types/scan_progress.h"
#include "utils/crash.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "utils/debug_quote.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Log labels of the two walkers, also given to note_permission as the walker name.
constexpr std::string_view kParallel = "并行";
constexpr std::string_view kSequential = "顺序";

// One scan from its start to its final event.
struct ScanRun {
  // Shared by the worker, the watchdog and the listing threads' folder hook. counter, abort, stop
  // and unreadable are atomic because those threads touch them, while found and permission_noted
  // change only on the worker thread.
  ScanRun(App& a, ScanState& s, std::string p) : app(a), state(s), prefix(std::move(p)) {}
  App& app;
  ScanState& state;
  std::vector<std::string> known_paths;
  std::string prefix;
  std::atomic<std::uint64_t> counter{0};
  std::mutex progress_mu;
  Clock::time_point last_progress = Clock::now();
  std::atomic<bool> abort{false};
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> unreadable{0};
  bool permission_noted = false;
  std::vector<std::string> found;

  bool cancelled() const { return state.cancelled.load(); }

  void entry(const fs::path& path) {
    // old is the count before this entry, so the first entry (old 0) always reports, and so does
    // each thousandth after it (old 1000, 2000 and so on). Any other entry reports only when
    // progress_interval has passed since the last report.
    const auto old = counter.fetch_add(1);
    const auto now = Clock::now();
    bool due = false;
    {
      std::lock_guard hold(progress_mu);
      due = old % 1000 == 0 || now - last_progress >= state.timings.progress_interval;
      if (due) last_progress = now;
    }
    if (due) app.emit(events::kScanProgress, to_json(ScanProgress{"versions.scanProgress", old, 0, false, path.string()}));
    // Every entry, reported or not, goes to detect_installation with the configured known paths
    // and the exclusion prefix, and whatever it returns is kept in found.
    if (auto installation = detect_installation(app, path, known_paths, prefix))
      found.push_back(std::move(*installation));
  }

  // Rights are asked about once per scan, whatever the number of folders
  // that refuse: the scan never starts an elevation, it passes them over.
  void note_permission(std::string_view walker) {
    if (permission_noted) return;
    permission_noted = true;
    if (!state.hooks.is_elevated())
      LOG_WARN(log::kFinderqv, "[{}] 遇到无权限目录，已跳过（未以管理员身份运行）", walker);
  }

  void failed_item(const std::string& error, std::string_view walker) {
    // Only failures that is_permission_error recognises count as unreadable; other listing
    // failures are passed over without a log line.
    if (!is_permission_error(error)) return;
    unreadable.fetch_add(1);
    note_permission(walker);
  }
};

// Sends the final event and lowers the running flag however the worker
// ends, so that a failed scan never blocks the next one.
struct ScanEnd {
  ScanRun& run;
  ~ScanEnd() {
    // A scan cancelled after its walk had already finished still ends with scanCancelled. The
    // counts sent are what the last phase reached, which is the sequential one after a fallback.
    const auto key = run.cancelled() ? "versions.scanCancelled" : "versions.scanFinished";
    if (const auto skipped = run.unreadable.load())
      LOG_INFO(log::kFinderqv, "跳过无权限目录 {} 个", skipped);
    run.app.emit(events::kScanProgress,
                 to_json(ScanProgress{key, run.counter.load(), run.found.size(), true, std::nullopt}));
    // Lowered only after the final event, so a new start cannot slip its events in before this
    // scan's end.
    run.state.running.store(false);
  }
};

void scan_watchdog(ScanRun& run) {
  std::uint64_t last = 0;
  int unchanged = 0;
  while (!run.stop.load()) {
    const auto seen = run.counter.load();
    // Counts the polls in a row at which counter has not moved. With the default 500 ms poll and
    // 20 polls, a walk that is stuck for about ten seconds is abandoned.
    unchanged = seen == last ? unchanged + 1 : 0;
    if (unchanged >= run.state.timings.watchdog_polls) {
      run.abort.store(true);
      LOG_WARN(log::kFinderqv, "{} 超时（10 秒无进展），将切换到 {}", kParallel, kSequential);
      return;
    }
    last = seen;
    std::this_thread::sleep_for(run.state.timings.watchdog_poll);
  }
}

FolderHook scan_dir_filter(ScanRun& run, std::atomic<bool>& permission) {
  // Runs on the listing threads for each folder. A folder under the exclusion prefix loses all its
  // children. Failed children are dropped after any permission failure is flagged. Dot-names,
  // skipped names and hidden entries are removed, so none of them is yielded or entered.
  return [&run, &permission](const fs::path& folder, std::vector<ScanChild>& children) {
    if (lies_inside(folder, run.prefix)) return children.clear();
    std::erase_if(children, [&](const ScanChild& child) {
      if (child.error) {
        if (is_permission_error(*child.error)) {
          permission.store(true);
          run.unreadable.fetch_add(1);
        }
        return true;
      }
      return child.name.starts_with('.') || is_skipped_name(child.name) ||
             run.state.hooks.is_hidden(folder / child.name);
    });
  };
}

void walk_root_in_parallel(ScanRun& run, const fs::path& root) {
  LOG_INFO(log::kFinderqv, "[{}] 开始扫描磁盘: {}", kParallel, debug_quote(root.string()));
  std::atomic<bool> permission{false};
  ParallelWalk walk(root, scan_dir_filter(run, permission), run.state.hooks.list_folder,
                    std::max(1u, std::thread::hardware_concurrency()));
  for (;;) {
    // The short wait lets the loop recheck cancellation and abort even while no items arrive.
    // Returning destroys walk, which stops its threads.
    auto next = walk.next(std::chrono::milliseconds(50));
    if (std::holds_alternative<ParallelWalk::End>(next)) return;
    if (permission.load()) run.note_permission(kParallel);
    if (run.cancelled() || run.abort.load()) return;
    auto* item = std::get_if<WalkItem>(&next);
    if (!item) continue;
    if (item->error) run.failed_item(*item->error, kParallel);
    else run.entry(item->path);
  }
}

void walk_in_parallel(ScanRun& run, const std::vector<fs::path>& roots) {
  for (const auto& root : roots) {
    if (run.cancelled() || run.abort.load()) return;
    walk_root_in_parallel(run, root);
  }
}

void walk_in_sequence(ScanRun& run, const std::vector<fs::path>& roots) {
  // Applies the same prefix and name rules as scan_dir_filter but does not ask is_hidden. Failed
  // children skip admit and reach visit, which counts the permission failures among them.
  const auto admit = [&run](const fs::path& path, const ScanChild& child) {
    return !(lies_inside(path, run.prefix) || child.name.starts_with('.') ||
             is_skipped_name(child.name));
  };
  const auto visit = [&run](const WalkItem& item) {
    if (run.cancelled()) return false;
    if (item.error) run.failed_item(*item.error, kSequential);
    else run.entry(item.path);
    return true;
  };
  for (const auto& root : roots) {
    if (run.cancelled()) return;
    LOG_INFO(log::kFinderqv, "[{}] 开始扫描磁盘: {}", kSequential, debug_quote(root.string()));
    walk_sequentially(root, run.state.hooks.list_folder, admit, visit);
  }
}

// The parallel phase under its watchdog; answers whether it crashed.
bool parallel_phase(ScanRun& run, const std::vector<fs::path>& roots) {
  std::thread watchdog([&run] { scan_watchdog(run); });
  bool crashed = false;
  try {
    walk_in_parallel(run, roots);
  } catch (...) {
    report_crash(std::current_exception());
    // What a crashed parallel phase found is discarded, because the sequential fallback collects
    // again from the start.
    run.found.clear();
    crashed = true;
  }
  run.stop.store(true);
  watchdog.join();
  return crashed;
}

void scan_disks(ScanRun& run) {
  const auto roots = run.state.hooks.roots();
  for (const auto& root : roots) LOG_INFO(log::kFinderqv, "扫描根目录: {}", debug_quote(root.string()));
  const bool crashed = parallel_phase(run, roots);
  if (run.cancelled()) return;
  const bool timed_out = run.abort.load();
  const bool counted_nothing = run.counter.load() == 0;
  // For example, a parallel walk that listed 3000 entries without timeout or crash ends here. A
  // walk whose roots all failed to list counts 0, since error items never touch counter, so it is
  // retried sequentially.
  if (!timed_out && !crashed && !counted_nothing) return;
  LOG_WARN(log::kFinderqv, "{} 扫描失败 (超时: {}, 崩溃: {}, 扫描数量为0: {})，回退到 {}", kParallel,
           timed_out, crashed, counted_nothing, kSequential);
  LOG_INFO(log::kFinderqv, "[{}] 开始顺序扫描...", kSequential);
  // The reset makes the final event report the sequential walk alone.
  run.found.clear();
  run.counter.store(0);
  walk_in_sequence(run, roots);
}

void run_local_scan(ScanRun& run) {
  ScanEnd end{run};
  try {
    scan_disks(run);
  } catch (...) {
    report_crash(std::current_exception());
  }
}

asio::awaitable<void> run_scan_timer(App& app, ScanState& state) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (std::uint64_t ticks = 0;; ++ticks) {
    if (!state.running.load() || state.cancelled.load()) co_return;
    app.emit(events::kScanTimer, scan_timer_text(ticks));
    timer.expires_after(state.timings.timer_tick);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

std::string current_folder_text() {
  std::error_code ec;
  const auto cwd = fs::current_path(ec);
  return ec ? fmt::format("Err({})", ec.message()) : fmt::format("Ok({})", debug_quote(cwd.string()));
}

std::shared_ptr<ScanRun> prepare_scan(App& app, ScanState& state) {
  auto run = std::make_shared<ScanRun>(app, state, exclusion_prefix(current_data_layout().data() / "mossbell"));
  for (const auto& item : load_app_config(app).local_mossbell_list) run->known_paths.push_back(item.path);
  LOG_INFO(log::kFinderqv, "扫描排除路径: {}", run->prefix);
  LOG_INFO(log::kFinderqv, "当前工作目录 (cwd): {}", current_folder_text());
  return run;
}

}  // namespace

std::string scan_timer_text(std::uint64_t ticks) {
  return fmt::format("{:02}:{:02}", ticks / 60, ticks % 60);
}

asio::awaitable<std::expected<void, std::string>> scan_local_mossbell(App& app, ScanState& state) {
  // exchange claims running atomically, so of two racing starts only one sees false and goes on.
  if (state.running.exchange(true)) co_return std::unexpected("Scan already running");
  state.cancelled.store(false);
  app.runtime().spawn(run_scan_timer(app, state));
  std::shared_ptr<ScanRun> run;
  try {
    run = prepare_scan(app, state);
  } catch (...) {
    // Without this, every later start would be refused. The timer spawned above sees running low
    // and stops.
    state.running.store(false);
    throw;
  }
  app.emit(events::kScanProgress, to_json(ScanProgress{"versions.scanPreparing", 0, 0, false, std::nullopt}));
  // The lambda holds the shared_ptr, which keeps the ScanRun alive for the worker after this
  // coroutine has answered.
  asio::post(app.runtime().blocking_pool(), [run] { run_local_scan(*run); });
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> cancel_scan_local_mossbell(ScanState& state) {
  // Only raises the flag. The scan notices it at its next check, then ends with scanCancelled.
  state.cancelled.store(true);
  co_return;
}

}  // namespace mbl
