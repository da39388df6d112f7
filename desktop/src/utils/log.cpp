// The process-wide log: a filter of our own in front of two spdlog loggers,
// an asynchronous one for the file and a synchronous one for standard
// output. Before the log is started nothing is written.
#include "utils/log.h"

#include "utils/log_backend.h"
#include "utils/log_line.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace mbl::log {
namespace {

// Lines the file writer may hold before new ones push the oldest out: a
// burst never makes a logging thread wait for the disk.
constexpr std::size_t kQueueLines = 128000;

constexpr const char* kFilePattern = "%Y-%m-%dT%H:%M:%S.%fZ %L %t %@: %v";
constexpr const char* kColourPattern = "%Y-%m-%dT%H:%M:%S.%fZ %^%L%$ %t %[%@%]: %v";

// Lines handed to the file writer, and lines it has written. The signal path
// compares them without taking a lock.
std::atomic<std::uint64_t> g_queued{0};
std::atomic<std::uint64_t> g_written{0};

// The level in a field of five, right-aligned: "ERROR", " WARN", " INFO".
class LevelField final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    std::string_view text = "DEBUG";
    switch (msg.level) {
      case spdlog::level::err: text = "ERROR"; break;
      case spdlog::level::warn: text = " WARN"; break;
      case spdlog::level::info: text = " INFO"; break;
      default: break;
    }
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelField>();
  }
};

// A fixed text, for the colour codes around the file and line.
class FixedText final : public spdlog::custom_flag_formatter {
 public:
  explicit FixedText(std::string_view text) : text_(text) {}
  void format(const spdlog::details::log_msg&, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    dest.append(text_.data(), text_.data() + text_.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<FixedText>(text_);
  }

 private:
  std::string_view text_;
};

std::unique_ptr<spdlog::formatter> make_formatter(bool colour) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  formatter->add_flag<LevelField>('L');
  formatter->add_flag<FixedText>('[', kDimColour);
  formatter->add_flag<FixedText>(']', kResetColour);
  formatter->set_pattern(colour ? kColourPattern : kFilePattern);
  return formatter;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are not reported to anyone
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The file end of the writer thread. Each line goes to the file in one
// write, so nothing waits in a user-space buffer when the process dies.
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  int fd() const { return fd_; }

  // Returns once the flush request `ticket` has been served, or at `deadline`.
  void wait_for_flush(std::uint64_t ticket, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock hold(flush_mu_);
    flush_cv_.wait_until(hold, deadline, [&] { return flushed_ >= ticket; });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    write_all(fd_, line.data(), line.size());
    g_written.fetch_add(1, std::memory_order_release);
  }
  void flush_() override {
    {
      std::lock_guard hold(flush_mu_);
      ++flushed_;
    }
    flush_cv_.notify_all();
  }

 private:
  int fd_;
  std::mutex flush_mu_;
  std::condition_variable flush_cv_;
  std::uint64_t flushed_ = 0;
};

struct State {
  Filter filter;
  bool colour = false;
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<FileSink> file_sink;
  std::shared_ptr<spdlog::async_logger> file;
  std::shared_ptr<spdlog::logger> out;
  std::atomic<std::uint64_t> flush_tickets{0};
};

// Never freed: the writer thread serves the file until the process ends,
// and threads still running at exit may log at any moment.
std::atomic<State*> g_state{nullptr};

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::error: return spdlog::level::err;
    case Level::warn: return spdlog::level::warn;
    case Level::info: return spdlog::level::info;
    case Level::debug: break;
  }
  return spdlog::level::debug;
}

}  // namespace

bool enabled(std::string_view target, Level level) {
  const State* state = g_state.load(std::memory_order_acquire);
  return state && state->filter.allows(target, level);
}

void write(std::string_view, Level level, const std::source_location& where,
           std::string message) {
  State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  const spdlog::source_loc loc{where.file_name(), static_cast<int>(where.line()),
                               where.function_name()};
  const auto now = spdlog::log_clock::now();
  const auto lvl = to_spdlog(level);
  g_queued.fetch_add(1, std::memory_order_relaxed);
  state->file->log(now, loc, lvl, message);
  state->out->log(now, loc, lvl, message);
}

namespace backend {

void start(Filter filter, int file_fd, bool colour) {
  auto state = std::make_unique<State>();
  state->filter = std::move(filter);
  state->colour = colour;
  state->pool = std::make_shared<spdlog::details::thread_pool>(kQueueLines, 1);
  state->file_sink = std::make_shared<FileSink>(file_fd);
  state->file_sink->set_formatter(make_formatter(false));
  state->file = std::make_shared<spdlog::async_logger>(
      "", state->file_sink, state->pool, spdlog::async_overflow_policy::overrun_oldest);

  auto out_sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(
      colour ? spdlog::color_mode::always : spdlog::color_mode::never);
  out_sink->set_color(spdlog::level::err, kErrorColour);
  out_sink->set_formatter(make_formatter(colour));
  state->out = std::make_shared<spdlog::logger>("", out_sink);

  // Our filter decides; a failing write is dropped without a word.
  for (auto* logger : {static_cast<spdlog::logger*>(state->file.get()), state->out.get()}) {
    logger->set_level(spdlog::level::trace);
    logger->set_error_handler([](const std::string&) {});
  }
  g_state.store(state.release(), std::memory_order_release);
}

void flush(std::chrono::milliseconds limit) {
  State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto ticket = state->flush_tickets.fetch_add(1) + 1;
  state->file->flush();
  state->file_sink->wait_for_flush(ticket, deadline);
}

void write_error_line_signal_safe(std::string_view file, unsigned line, std::string_view message) {
  const State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;

  // Let the writer thread empty its queue first, so the crash line comes
  // last. Lines the full queue dropped never arrive: stop once it stalls.
  constexpr long kStepNs = 1'000'000;
  constexpr int kMaxSteps = 1000, kMaxStalledSteps = 100;
  std::uint64_t last = g_written.load(std::memory_order_acquire);
  for (int step = 0, stalled = 0; step < kMaxSteps && stalled < kMaxStalledSteps; ++step) {
    const std::uint64_t written = g_written.load(std::memory_order_acquire);
    if (written >= g_queued.load(std::memory_order_relaxed)) break;
    stalled = written == last ? stalled + 1 : 0;
    last = written;
    const timespec pause{0, kStepNs};
    nanosleep(&pause, nullptr);
  }

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long thread_id = static_cast<long>(syscall(SYS_gettid));
  LineBuffer plain, coloured;
  format_error_line(plain, now, thread_id, file, line, message, false);
  format_error_line(coloured, now, thread_id, file, line, message, state->colour);
  write_all(state->file_sink->fd(), plain.view().data(), plain.view().size());
  write_all(STDOUT_FILENO, coloured.view().data(), coloured.view().size());
}

}  // namespace backend
}  // namespace mbl::log
