#include "utils/crash.h"

#include "platform/thread_failure.h"

#include "utils/log.h"
#include "utils/log_backend.h"
#include "utils/log_line.h"
#include "utils/logging.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <signal.h>
#include <unistd.h>

namespace mbl {
namespace {

constexpr std::string_view kCrashText = "程序发生致命崩溃 (Panic) @ ";
constexpr std::string_view kUnknown = "unknown";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The group a crash ends; a pid_t as kill() takes it.
std::atomic<pid_t> g_crash_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Async-signal-safe. Whatever the crash line costs, the group goes first:
// with the launcher gone nobody would stop the server any more.
void end_crash_process_group() {
  const pid_t group = g_crash_group.load();
  if (group > 1 && group != getpgrp()) kill(-group, SIGKILL);
}

// Set by the first fatal crash (terminate or signal), so that the abort that
// follows a terminate, or a second thread going down, adds no second line.
std::atomic<bool> g_fatal_reported{false};

std::string crash_location(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Panic& p) {
    return fmt::format("{}:{}", p.where().file_name(), p.where().line());
  } catch (...) {
  }
  return std::string(kUnknown);
}

void log_crash_line(const std::string& location, const std::string& message) {
  LOG_ERROR(log::kUtils, "程序发生致命崩溃 (Panic) @ {}: {}", location, message);
  flush_log();
}

[[noreturn]] void on_terminate() {
  end_crash_process_group();
  if (!g_fatal_reported.exchange(true)) {
    const auto error = std::current_exception();
    log_crash_line(crash_location(error),
                   error ? exception_message(error) : "std::terminate called without an exception");
  }
  std::abort();
}

std::string_view signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
  }
  return "?";
}

// Runs in signal context: only async-signal-safe calls from here on.
void on_fatal_signal(int sig) {
  end_crash_process_group();
  if (!g_fatal_reported.exchange(true)) {
    static constexpr auto where = std::source_location::current();
    log::LineBuffer message;
    message.append(kCrashText);
    message.append(kUnknown);
    message.append(": fatal signal ");
    message.append(signal_name(sig));
    log::backend::write_error_line_signal_safe(where.file_name(), where.line(), message.view());
  }
  // The default action ends the process (with a core dump where enabled);
  // the signal stays blocked until the handler returns, then it is delivered.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// A stack overflow leaves no room for the handler on the thread's own stack.
void use_alternate_signal_stack() {
  static char stack[64 * 1024];
  stack_t alt{};
  alt.ss_sp = stack;
  alt.ss_size = sizeof stack;
  sigaltstack(&alt, nullptr);
}

}  // namespace

Panic::Panic(std::string message, std::source_location where)
    : std::runtime_error(std::move(message)), where_(where) {}

void panic(std::string message, std::source_location where) {
  throw Panic(std::move(message), where);
}

std::string exception_message(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
  }
  return std::string(kUnknown);
}

void report_crash(const std::exception_ptr& error) {
  log_crash_line(crash_location(error), exception_message(error));
}

void set_crash_process_group(std::uint32_t pgid) { g_crash_group.store(static_cast<pid_t>(pgid)); }

void clear_crash_process_group(std::uint32_t pgid) {
  auto expected = static_cast<pid_t>(pgid);
  g_crash_group.compare_exchange_strong(expected, 0);
}

void install_crash_handlers() {
  platform::set_thread_failure_sink(report_crash);
  std::set_terminate(on_terminate);
  use_alternate_signal_stack();
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
}

}  // namespace mbl
