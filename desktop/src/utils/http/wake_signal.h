#pragma once
// A wake-up that any thread may raise and one task at a time awaits. The
// transfer thread raises it when a request makes progress; the task that
// owns the request sleeps on it with a time limit, so that it can look at a
// cancel flag now and then even when no data comes.
#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace mbl::http {

class WakeSignal : public std::enable_shared_from_this<WakeSignal> {
 public:
  static std::shared_ptr<WakeSignal> make() { return std::shared_ptr<WakeSignal>(new WakeSignal); }

  // Wakes the current waiter, or the next one when nobody waits yet.
  void notify();

  // Returns when notified (also by a notification that came before the
  // call) or when `limit` has passed, whichever is first.
  asio::awaitable<void> wait(std::chrono::milliseconds limit);

 private:
  WakeSignal() = default;

  std::mutex mu_;
  bool pending_ = false;
  std::uint64_t generation_ = 0;
  std::move_only_function<void()> waiter_;
};

}  // namespace mbl::http
