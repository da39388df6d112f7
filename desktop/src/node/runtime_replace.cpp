/*
 * Installs a downloaded runtime archive in place of a runtime folder. replace_runtime first runs
 * stage on the blocking pool, which makes a hidden staging folder beside the target, extracts into
 * its "content" subfolder while reporting progress, and runs the new program's check. Only after
 * that succeeds are processes running from the old folder ended and given a short pause. Then
 * swap_in moves the old folder aside and the new one into place, and moves the old one back if
 * that second move fails.
 */
#include "node/runtime_replace.h"

#include <fmt/format.h>

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "node/folder_processes.h"
#include "node/npm_install.h"
#include "platform/process.h"
#include "utils/archive/extract.h"
#include "utils/download.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// Old processes get this long to let go of the folder before it moves.
constexpr auto kSettleTime = std::chrono::milliseconds(500);

void emit_extract_progress(App& app, bool english, const archive::EntryProgress& entry,
                           bool strip_top_folder) {
  // The top folder itself is no part of the installed runtime.
  if (!entry.total || entry.path.empty()) return;
  // With strip_top_folder, an entry path without any '/' is the top folder itself, which stripping
  // drops.
  if (strip_top_folder && entry.path.find('/') == std::string_view::npos) return;
  const std::size_t i = entry.index, n = *entry.total;
  // Only every 50th entry and the last one report. With n = 120, indexes 0, 50, 100 and 119 show
  // as 1/120, 51/120, 101/120 and 120/120.
  if (i % 50 != 0 && i + 1 != n) return;
  const auto text = english ? fmt::format("Extracting: {}/{} files...", i + 1, n)
                            : fmt::format("解压中: {}/{} 文件...", i + 1, n);
  // The fraction uses i rather than i + 1, so even the last entry reports 119/120 of the bar, not
  // all of it.
  emit_download_progress(app, "extracting", static_cast<double>(i) / static_cast<double>(n), text);
}

// For target /d/node this gives /d/.node.new- plus six random characters, created after the parent
// folder.
std::expected<fs::path, std::string> make_staging(const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", target.parent_path().string(), ec.message()));
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".new-XXXXXX")).string();
  // mkdtemp fills in the Xs inside pattern's buffer, so the path returned below is the real,
  // unique name.
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(
        fmt::format("cannot create {}: {}", pattern, std::error_code(errno, std::generic_category()).message()));
  return fs::path(pattern);
}

// The new program must start and exit with code 0.
std::expected<void, std::string> check_program(const fs::path& root, const RuntimeLayout& layout,
                                               bool english) {
  platform::Command command;
  command.program = (root / layout.program).string();
  command.args = layout.check_args;
  auto output = platform::run_and_capture(command);
  // A start failure carries the system's text; an exit other than 0 is shown as Some(n), or None
  // for a signal.
  std::string detail;
  if (!output)
    detail = output.error();
  else if (!output->success())
    detail = (english ? "exit code " : "退出码 ") + exit_code_text(output->exit_code);
  else
    return {};
  return std::unexpected(english ? fmt::format("The downloaded {} does not run: {}", layout.product, detail)
                                 : fmt::format("下载的 {} 无法运行: {}", layout.product, detail));
}

// Extraction and the program check, on the blocking pool. The answer is the
// staging folder, whose "content" is the new runtime.
std::expected<fs::path, std::string> stage(App& app, const fs::path& archive_file,
                                           const RuntimeLayout& layout, bool english) {
  auto staging = make_staging(layout.target);
  if (!staging) return staging;
  const fs::path content = *staging / "content";
  archive::ExtractOptions options;
  options.strip_top_folder = layout.strip_top_folder;
  options.count_entries = true;
  options.on_entry = [&](const archive::EntryProgress& entry) {
    emit_extract_progress(app, english, entry, layout.strip_top_folder);
  };
  std::expected<void, std::string> done;
  if (auto extracted = archive::extract_archive(archive_file, content, options); !extracted)
    done = std::unexpected(extracted.error());
  else
    done = check_program(content, layout, english);
  // On any failure the whole staging folder goes, so no half-extracted copy stays beside the
  // target.
  if (!done) {
    std::error_code ec;
    fs::remove_all(*staging, ec);
    return std::unexpected(done.error());
  }
  return staging;
}

// The new folder takes the old one's place; the old one comes back when
// that fails.
std::expected<void, std::string> swap_in(const fs::path& staging, const fs::path& target) {
  std::error_code ec;
  const fs::path previous = staging / "previous";
  // symlink_status makes even a dangling link at target count as an old runtime to be moved aside.
  const bool had_old = fs::exists(fs::symlink_status(target, ec));
  ec.clear();
  std::string failure;
  // The old folder moves into staging as "previous", so the remove_all below deletes it together
  // with staging.
  if (had_old) fs::rename(target, previous, ec);
  if (ec) {
    failure = fmt::format("cannot replace {}: {}", target.string(), ec.message());
  } else if (fs::rename(staging / "content", target, ec); ec) {
    failure = fmt::format("cannot move into {}: {}", target.string(), ec.message());
    if (had_old) fs::rename(previous, target, ec);
  }
  // Runs on success and failure alike, clearing staging and whatever is still inside it.
  fs::remove_all(staging, ec);
  if (!failure.empty()) return std::unexpected(failure);
  return {};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> replace_runtime(App& app, fs::path archive_file,
                                                                  RuntimeLayout layout, bool english) {
  auto work = [&app, archive_file, layout, english] { return stage(app, archive_file, layout, english); };
  auto staged = co_await spawn_blocking(app.runtime(), std::move(work));
  // The outer expected comes from spawn_blocking and the inner one is stage's own answer; either
  // error is passed up.
  if (!staged) co_return std::unexpected(staged.error());
  if (!*staged) co_return std::unexpected(staged->error());

  std::error_code ec;
  // Processes are stopped only after staging succeeded, so a bad download never ends anything that
  // is running.
  if (fs::exists(fs::symlink_status(layout.target, ec))) {
    auto stop = [target = layout.target] { stop_processes_running_from(target); };
    co_await spawn_blocking(app.runtime(), std::move(stop));
    asio::steady_timer pause(co_await asio::this_coro::executor, kSettleTime);
    co_await pause.async_wait(asio::use_awaitable);
  }
  auto swap = [staging = **staged, target = layout.target] { return swap_in(staging, target); };
  auto swapped = co_await spawn_blocking(app.runtime(), std::move(swap));
  if (!swapped) co_return std::unexpected(swapped.error());
  co_return *swapped;
}

}  // namespace mbl
