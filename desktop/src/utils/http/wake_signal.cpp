#include "utils/http/wake_signal.h"

namespace mbl::http {

void WakeSignal::notify() {
  std::move_only_function<void()> waiter;
  {
    std::lock_guard hold(mu_);
    if (!waiter_) {
      pending_ = true;
      return;
    }
    waiter = std::move(waiter_);
    waiter_ = nullptr;
  }
  waiter();
}

asio::awaitable<void> WakeSignal::wait(std::chrono::milliseconds limit) {
  // A plain function, not a coroutine: the operation keeps the signal
  // alive through the shared pointer it holds.
  return asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [owner = shared_from_this(), limit](auto handler) {
        // Once the waiter is published, another thread may resume the task,
        // and that destroys this function object: everything used after
        // that point is copied out of it first.
        const auto self = owner;
        const auto wait_limit = limit;
        auto ex = asio::get_associated_executor(handler);
        // The task resumes on its own executor, never on the thread that
        // raised the signal.
        std::move_only_function<void()> resume = [ex, handler = std::move(handler)]() mutable {
          asio::post(ex, std::move(handler));
        };
        std::uint64_t generation = 0;
        {
          std::lock_guard hold(self->mu_);
          if (!self->pending_) {
            generation = ++self->generation_;
            self->waiter_ = std::move(resume);
          }
          self->pending_ = false;
        }
        if (generation == 0) {
          resume();
          return;
        }
        // The timer is not cancelled when the signal comes first: it then
        // finds a newer generation (or no waiter) and does nothing.
        auto timer = std::make_shared<asio::steady_timer>(ex, wait_limit);
        timer->async_wait([self, timer, generation](const asio::error_code&) {
          std::move_only_function<void()> waiter;
          {
            std::lock_guard hold(self->mu_);
            if (self->generation_ != generation || !self->waiter_) return;
            waiter = std::move(self->waiter_);
            self->waiter_ = nullptr;
          }
          waiter();
        });
      },
      asio::use_awaitable);
}

}  // namespace mbl::http
