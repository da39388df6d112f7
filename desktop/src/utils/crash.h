#pragma once
// Crash reporting: an exception escaping a task or a thread, std::terminate
// and fatal signals each end up as one ERROR line of the log. A crash also
// takes the one process group down that must never outlive the launcher.
#include <cstdint>
#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace mbl {

// An error that carries the place where the program gave up. Throw it with
// `panic(...)`; other exceptions are reported with an unknown location.
class Panic : public std::runtime_error {
 public:
  Panic(std::string message, std::source_location where);
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// The message of a caught exception as the crash line shows it
// ("unknown" when it carries none).
std::string exception_message(const std::exception_ptr& error);

// Logs the one crash line for an exception that escaped a task or a thread.
void report_crash(const std::exception_ptr& error);

// The process group that a crash (std::terminate or a fatal signal) ends
// with KILL before the launcher goes down: the running MossBell server's.
// Kept lock-free, as the signal handler reads it; 0 (and 1) mean none.
void set_crash_process_group(std::uint32_t pgid);
// Forgets `pgid`, unless another group has been set since.
void clear_crash_process_group(std::uint32_t pgid);

// Makes std::terminate and the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) log their crash line before the process ends as it
// would have without them, after ending the crash process group. The log's
// start installs them.
void install_crash_handlers();

}  // namespace mbl
