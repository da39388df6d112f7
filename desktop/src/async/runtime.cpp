/*
 * Runs command tasks on worker threads that share one io_context, which a work guard keeps running
 * until shutdown, beside a separate pool for blocking calls. shutdown runs once and joins both.
 */
#include "async/runtime.h"

#include "utils/log.h"

#include <fmt/format.h>

namespace mbl {
namespace {

// hardware_concurrency may return 0, and the floor of 2 covers that.
unsigned or_default(unsigned n) {
  if (n != 0) return n;
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(or_default(blocking_threads)) {
  const unsigned n = or_default(worker_threads);
  workers_.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    workers_.emplace_back([this] {
      for (;;) {
        try {
          // run returns only once the context is stopped, and then the worker ends. After a throw
          // it runs again.
          io_.run();
          return;
        } catch (...) {
          // A handler that throws must not take the worker down with it.
          report_crash(std::current_exception());
        }
      }
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(asio::awaitable<void> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr error) {
    if (error) report_crash(error);
  });
}

void Runtime::shutdown() {
  // A second call, such as the destructor's after an explicit shutdown, returns at once.
  if (stopped_.exchange(true)) return;
  work_.reset();
  io_.stop();
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  blocking_.stop();
  blocking_.join();
}

std::uint64_t next_blocking_task_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::string join_failure_text(std::uint64_t task_id, const std::exception_ptr& error) {
  report_crash(error);
  const std::string message = exception_message(error);
  // Errors whose message comes back as "unknown" get the shorter text. {:?} quotes and escapes the
  // message.
  if (message == "unknown") return fmt::format("task {} panicked", task_id);
  return fmt::format("task {} panicked with message {:?}", task_id, message);
}

}  // namespace mbl
