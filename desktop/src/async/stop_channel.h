#pragma once
// The server's stop channel: empty messages, room for one, one sender and
// one receiver. Dropping the sender counts as a message for the receiver.
#include <asio.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace mbl {

namespace detail {
struct StopChannelState {
  std::mutex mu;
  bool signalled = false;  // a message arrived or the sender is gone
  std::move_only_function<void()> waiter;

  void signal() {
    std::move_only_function<void()> wake;
    {
      std::lock_guard hold(mu);
      signalled = true;
      wake = std::move(waiter);
    }
    if (wake) wake();
  }
};
}  // namespace detail

class StopSender {
 public:
  explicit StopSender(std::shared_ptr<detail::StopChannelState> state) : state_(std::move(state)) {}
  StopSender(StopSender&& other) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  StopSender(const StopSender&) = delete;
  ~StopSender() { close(); }

  // Sends the stop message. With one message of room and one sender, a
  // second send finds the message still there and has nothing to add.
  asio::awaitable<void> send() {
    if (state_) state_->signal();
    co_return;
  }

 private:
  void close() {
    if (state_) state_->signal();
    state_.reset();
  }
  std::shared_ptr<detail::StopChannelState> state_;
};

class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<detail::StopChannelState> state) : state_(std::move(state)) {}

  // Completes when a message arrives or the sender is gone.
  asio::awaitable<void> receive() {
    auto state = state_;
    // Named, not a temporary inside the co_await: g++ 12 destroys a lambda
    // temporary of a co_await expression twice (here: one release too many
    // of the shared state).
    auto initiation = [state](auto handler) {
          auto resume = [handler = std::move(handler)]() mutable {
            auto ex = asio::get_associated_executor(handler);
            asio::post(ex, std::move(handler));
          };
          std::unique_lock hold(state->mu);
          if (state->signalled) {
            hold.unlock();
            resume();
          } else {
            state->waiter = std::move(resume);
          }
        };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiation),
                                                                         asio::use_awaitable);
  }

 private:
  std::shared_ptr<detail::StopChannelState> state_;
};

inline std::pair<StopSender, StopReceiver> make_stop_channel() {
  auto state = std::make_shared<detail::StopChannelState>();
  return {StopSender(state), StopReceiver(state)};
}

}  // namespace mbl
