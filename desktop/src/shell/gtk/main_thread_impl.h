/*
 * Runs the call in place on the GTK thread, where waiting would deadlock; otherwise posts it and
 * waits for the result.
 */
#pragma once
// Template part of main_thread.h.
namespace mbl::shell {

bool main_thread_blocked();

template <class T>
std::optional<T> call_on_main(std::function<T()> f, std::chrono::milliseconds limit) {
  if (on_main_thread()) return f();
  if (main_thread_blocked()) return std::nullopt;
  // The promise is shared so that a result arriving after the timeout still has somewhere to go.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_main([promise, f = std::move(f)] { promise->set_value(f()); });
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace mbl::shell
