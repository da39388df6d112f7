#pragma once
// The asynchronous runtime: worker threads running an io_context for command
// tasks, and a separate pool for blocking work (disk, archives, child
// processes) so that tasks never block a worker for long.
#include <asio.hpp>

#include <atomic>
#include <expected>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "utils/crash.h"

namespace mbl {

class Runtime {
 public:
  // 0 threads means: as many as the machine has logical processors (at least 2).
  explicit Runtime(unsigned worker_threads = 0, unsigned blocking_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() noexcept { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() noexcept { return blocking_; }

  // Starts a detached task. An exception escaping it is logged as a crash.
  void spawn(asio::awaitable<void> task);

  // Stops the workers and joins every thread. Pending tasks are dropped.
  void shutdown();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopped_{false};
};

// The text a command answers when its blocking work ended abnormally.
std::string join_failure_text(std::uint64_t task_id, const std::exception_ptr& error);
std::uint64_t next_blocking_task_id();

// Runs `f` on the runtime's blocking pool and resumes the caller on its own
// executor with f's result, or with the join-failure text when f threw.
// Callers name the work on the line before the co_await and move it in:
// g++ 12 destroys a closure or a brace-initialised temporary inside a
// co_await expression twice.
template <class F>
asio::awaitable<std::expected<std::invoke_result_t<F>, std::string>> spawn_blocking(Runtime& rt,
                                                                                     F f) {
  using R = std::invoke_result_t<F>;
  using Out = std::expected<R, std::string>;
  auto& pool = rt.blocking_pool();
  // Named, not a temporary inside the co_await: g++ 12 destroys a lambda
  // temporary of a co_await expression twice, and with it the work `f` owns.
  auto initiation = [&pool, f = std::move(f)](auto handler) mutable {
        asio::post(pool, [f = std::move(f), handler = std::move(handler)]() mutable {
          const auto id = next_blocking_task_id();
          Out out = [&]() -> Out {
            try {
              if constexpr (std::is_void_v<R>) {
                f();
                return Out{};
              } else {
                return Out{f()};
              }
            } catch (...) {
              return std::unexpected(join_failure_text(id, std::current_exception()));
            }
          }();
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
            std::move(handler)(std::move(out));
          });
        });
      };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Out)>(
      std::move(initiation), asio::use_awaitable);
}

}  // namespace mbl
