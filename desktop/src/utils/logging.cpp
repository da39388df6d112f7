/*
 * Prepares the log folder and file for a run and hands the file to the log backend, registering a
 * bounded flush for normal exit. end_process flushes by hand because std::_Exit skips atexit
 * handlers.
 */
#include "utils/logging.h"

#include <cstdio>
#include <cstdlib>

#include "utils/crash.h"
#include "utils/log_backend.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr auto kFlushLimit = std::chrono::seconds(2);

// Each run begins an empty log: old logs go, whatever wrote them. Only plain
// files go; unlink refuses folders, and a name ending in ".LOG" is not ours.
void delete_old_logs(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only a lower-case ".log" matches; a failed unlink, like an iteration error, is ignored.
    if (name.ends_with(".log")) ::unlink(it->path().c_str());
  }
}

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  // A NO_COLOR that is set but empty counts as unset.
  return !(no_colour && *no_colour);
}

}  // namespace

std::expected<void, std::string> init_logging(const fs::path& data_dir) {
  const fs::path folder = data_dir / "logs";
  std::error_code ec;
  // Directory errors are ignored here; if the folder is still missing, open fails and reports it.
  if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
  delete_old_logs(folder);

  const fs::path file = folder / "launcher.log";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return std::unexpected(
        fmt::format("Failed to open log file {}: {}", file.string(),
                    std::error_code(errno, std::generic_category()).message()));
  }

  log::backend::start(log::Filter::from_environment(), fd, colour_wanted());

  static std::once_flag at_exit;
  // call_once keeps a repeated init from registering the exit flush twice.
  std::call_once(at_exit, [] { std::atexit([] { flush_log(); }); });
  install_crash_handlers();
  return {};
}

void flush_log() { log::backend::flush(kFlushLimit); }

[[noreturn]] void end_process(int code) {
  flush_log();
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace mbl
