#pragma once
// A mutual-exclusion lock over a value that a task awaits without blocking
// its worker thread. Waiters are served in arrival order; the lock may be
// awaited from tasks of different io_contexts (the exit clean-up runs on a
// runtime of its own).
#include <asio.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace mbl {

template <class T>
class AsyncMutex {
 public:
  class Guard {
   public:
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_) owner_->unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    AsyncMutex* owner_;
  };

  AsyncMutex() = default;
  explicit AsyncMutex(T value) : value_(std::move(value)) {}

  asio::awaitable<Guard> lock() {
    // Named, not a temporary inside the co_await (see spawn_blocking).
    auto initiation = [this](auto handler) {
      auto resume = [handler = std::move(handler)]() mutable {
        auto ex = asio::get_associated_executor(handler);
        asio::post(ex, std::move(handler));
      };
      std::unique_lock hold(mu_);
      if (!locked_) {
        locked_ = true;
        hold.unlock();
        resume();
      } else {
        waiters_.emplace_back(std::move(resume));
      }
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiation),
                                                                         asio::use_awaitable);
    co_return Guard(this);
  }

  std::optional<Guard> try_lock() {
    std::lock_guard hold(mu_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return std::optional<Guard>(std::in_place, this);
  }

 private:
  void unlock() {
    std::move_only_function<void()> next;
    {
      std::lock_guard hold(mu_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next();  // the lock passes straight to the next waiter
  }

  std::mutex mu_;
  bool locked_ = false;
  std::deque<std::move_only_function<void()>> waiters_;
  T value_{};
};

}  // namespace mbl
