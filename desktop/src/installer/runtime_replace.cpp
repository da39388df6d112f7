#include "installer/runtime_replace.h"

#include <chrono>
#include <memory>
#include <system_error>

#include "installer/install_progress.h"
#include "platform/exit_code.h"
#include "platform/folder_processes.h"
#include "platform/process.h"
#include "utils/archive/extract.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// Old processes get this long to let go of the folder before it moves.
constexpr auto kSettleTime = std::chrono::milliseconds(500);

constexpr Text kExtracting{"解压中: {}/{} 文件...", "Extracting: {}/{} files..."};
constexpr Text kExitCode{"退出码 {}", "exit code {}"};
constexpr Text kDoesNotRun{"下载的 {} 无法运行: {}", "The downloaded {} does not run: {}"};

void emit_extract_progress(App& app, Lang lang, const archive::EntryProgress& entry, bool strip_top_folder) {
  // The top folder itself is no part of the installed runtime.
  if (!entry.total || entry.path.empty()) return;
  if (strip_top_folder && entry.path.find('/') == std::string_view::npos) return;
  const std::size_t i = entry.index, n = *entry.total;
  if (i % 50 != 0 && i + 1 != n) return;
  emit_download_progress(app, "extracting", static_cast<double>(i) / static_cast<double>(n),
                         say(kExtracting, lang, i + 1, n));
}

// The new program must start and exit with code 0.
std::expected<void, std::string> check_program(const fs::path& root, const RuntimeLayout& layout, Lang lang) {
  platform::Command command;
  command.program = (root / layout.program).string();
  command.args = layout.check_args;
  auto output = platform::run_and_capture(command);
  std::string detail;
  if (!output)
    detail = output.error();
  else if (!output->success())
    detail = say(kExitCode, lang, platform::exit_code_text(output->exit_code));
  else
    return {};
  return std::unexpected(say(kDoesNotRun, lang, layout.product, detail));
}

// Held by pointer, so that the last owner lets go of it on the blocking
// pool: removing a staging folder that holds a runtime is disk work.
using Staged = std::shared_ptr<archive::StagedArchive>;

// Extraction and the program check, on the blocking pool.
std::expected<Staged, std::string> stage(App& app, const fs::path& archive_file, const RuntimeLayout& layout,
                                         Lang lang) {
  archive::ExtractOptions options;
  options.top_folder = layout.strip_top_folder ? archive::TopFolder::strip_if_single : archive::TopFolder::keep;
  options.count_entries = true;
  options.on_entry = [&](const archive::EntryProgress& entry) {
    emit_extract_progress(app, lang, entry, layout.strip_top_folder);
  };
  auto staged = archive::stage_archive(archive_file, layout.target, options);
  if (!staged) return std::unexpected(staged.error());
  if (auto works = check_program(staged->content(), layout, lang); !works) return std::unexpected(works.error());
  return std::make_shared<archive::StagedArchive>(std::move(*staged));
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> replace_runtime(App& app, fs::path archive_file,
                                                                  RuntimeLayout layout, Lang lang) {
  auto work = [&app, archive_file, layout, lang] { return stage(app, archive_file, layout, lang); };
  auto staged = co_await spawn_blocking(app.runtime(), std::move(work));
  if (!staged) co_return std::unexpected(staged.error());
  if (!*staged) co_return std::unexpected(staged->error());

  std::error_code ec;
  if (fs::exists(fs::symlink_status(layout.target, ec))) {
    auto stop = [target = layout.target] { platform::stop_processes_running_from(target); };
    co_await spawn_blocking(app.runtime(), std::move(stop));
    asio::steady_timer pause(co_await asio::this_coro::executor, kSettleTime);
    co_await pause.async_wait(asio::use_awaitable);
  }
  // The last owner goes with the swap, on the blocking pool.
  auto swap = [staging = std::move(**staged)]() mutable {
    auto done = staging->swap_in();
    staging.reset();
    return done;
  };
  auto swapped = co_await spawn_blocking(app.runtime(), std::move(swap));
  if (!swapped) co_return std::unexpected(swapped.error());
  co_return *swapped;
}

}  // namespace mbl
