/*
 * Keeps one process-wide sink for failures on platform threads, guarded by a mutex.
 * report_thread_failure copies the sink under the lock and calls the copy after releasing it. A
 * sink may therefore call set_thread_failure_sink itself, and a replacement made meanwhile does
 * not affect a call already under way. With no sink installed, the failure is printed to standard
 * error.
 */
#include "platform/thread_failure.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace mbl::platform {
namespace {

std::mutex sink_mu;
ThreadFailureSink& sink() {
  static ThreadFailureSink installed;
  return installed;
}

void print_to_stderr(const std::exception_ptr& error) {
  try {
    // A null pointer skips the rethrow. Like an exception not derived from std::exception, it gets
    // the message without detail.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a callback on a reader thread failed: %s\n", e.what());
    return;
  } catch (...) {
  }
  std::fprintf(stderr, "a callback on a reader thread failed\n");
}

}  // namespace

void set_thread_failure_sink(ThreadFailureSink sink_fn) {
  std::lock_guard hold(sink_mu);
  sink() = std::move(sink_fn);
}

void report_thread_failure(const std::exception_ptr& error) {
  ThreadFailureSink current;
  {
    std::lock_guard hold(sink_mu);
    current = sink();
  }
  if (current) current(error);
  else print_to_stderr(error);
}

}  // namespace mbl::platform
