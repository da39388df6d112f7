// The process-wide log: a filter in front of two outputs that carry the same
// lines. Each line is formatted on the logging thread; standard output is
// written there too, the file by its background writer. Before the log is
// started nothing is written.
#include "utils/log.h"

#include "utils/log_backend.h"
#include "utils/log_file_writer.h"
#include "utils/log_line.h"

#include <atomic>
#include <mutex>

#include <time.h>
#include <unistd.h>

namespace mbl::log {
namespace {

struct State {
  Filter filter;
  bool colour = false;
  FileWriter& file;
  // Held while a line goes to both outputs, so that they list the lines of
  // concurrent threads in the same order.
  std::mutex output_order;
};

// Never freed: the writer thread serves the file until the process ends,
// and threads still running at exit may log at any moment.
std::atomic<State*> g_state{nullptr};

LineFields fields_now(Level level, std::string_view file, unsigned line,
                      std::string_view message) {
  LineFields fields{{}, level, static_cast<long>(::gettid()), file, line, message};
  clock_gettime(CLOCK_REALTIME, &fields.time);
  return fields;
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
  const LineFields fields = fields_now(level, where.file_name(), where.line(), message);
  LineText plain, coloured;
  format_line(plain, fields, false);
  if (state->colour) format_line(coloured, fields, true);

  std::lock_guard order(state->output_order);
  write_fully(STDOUT_FILENO, state->colour ? coloured.text() : plain.text());
  state->file.push(std::move(plain.text()));
}

namespace backend {

void start(Filter filter, int file_fd, bool colour) {
  auto* state = new State{std::move(filter), colour, FileWriter::start(file_fd), {}};
  g_state.store(state, std::memory_order_release);
}

void flush(std::chrono::milliseconds limit) {
  State* state = g_state.load(std::memory_order_acquire);
  if (state) state->file.flush(std::chrono::steady_clock::now() + limit);
}

void hold_file_writer(bool held) {
  State* state = g_state.load(std::memory_order_acquire);
  if (state) state->file.hold(held);
}

void write_error_line_signal_safe(std::string_view file, unsigned line, std::string_view message) {
  const State* state = g_state.load(std::memory_order_acquire);
  if (!state) return;
  // The crash line comes last: what is queued goes first.
  state->file.catch_up_signal_safe();
  const LineFields fields = fields_now(Level::error, file, line, message);
  LineBuffer plain, coloured;
  format_line(plain, fields, false);
  format_line(coloured, fields, state->colour);
  write_fully(state->file.fd(), plain.view());
  write_fully(STDOUT_FILENO, coloured.view());
}

}  // namespace backend
}  // namespace mbl::log
