#pragma once
// A facility row whose answer comes from a GTK callback (a dialog's
// response, the clipboard's text): the row's task starts the work on the GTK
// thread and waits, without holding a worker, for the one value the work
// hands back.
#include <asio.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "shell/gtk/main_thread.h"

namespace mbl::shell {

template <class T>
using Answer = std::function<void(T)>;

// `start` runs on the GTK thread and calls its answer once, from there.
template <class T>
asio::awaitable<T> answer_on_main(std::function<void(Answer<T>)> start) {
  // Named, not a temporary inside the co_await (g++ 12 destroys it twice).
  auto initiation = [start = std::move(start)](auto handler) mutable {
    using Handler = decltype(handler);
    auto slot = std::make_shared<std::optional<Handler>>(std::move(handler));
    run_on_main([start = std::move(start), slot] {
      start([slot](T value) {
        if (!*slot) return;
        Handler resume = std::move(**slot);
        slot->reset();
        auto ex = asio::get_associated_executor(resume);
        asio::post(ex, [resume = std::move(resume), value = std::move(value)]() mutable {
          std::move(resume)(std::move(value));
        });
      });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(T)>(
      std::move(initiation), asio::use_awaitable);
}

}  // namespace mbl::shell
