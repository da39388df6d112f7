#include "mossbell/server/server_control.h"

#include <utility>

#include "platform/process.h"
#include "utils/log.h"

namespace mbl {

asio::awaitable<bool> ServerControl::stop(Runtime& runtime, std::function<void()> while_locked) {
  auto sender = co_await stop_tx_.lock();
  auto id = co_await pid_.lock();
  if (!sender->has_value() && !id->has_value()) co_return false;
  LOG_INFO(log::kMossbell, "尝试停止铃苑...");
  if (auto tx = std::exchange(*sender, std::nullopt)) co_await tx->send();
  if (auto pid = std::exchange(*id, std::nullopt)) {
    // Ending the tree waits for the processes: off the worker thread.
    auto end_tree = [pid = *pid] { platform::kill_process_tree(pid); };
    (void)co_await spawn_blocking(runtime, std::move(end_tree));
  }
  if (while_locked) (void)co_await spawn_blocking(runtime, std::move(while_locked));
  co_return true;
}

}  // namespace mbl
