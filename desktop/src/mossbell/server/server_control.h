#pragma once
// The running MossBell server as this launcher run knows it: the stop
// channel to its exit watcher and its process id. Every stop goes through
// stop(), which takes the two locks in the one order of the program (the
// stop channel first), so that no two stops can deadlock.
#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <optional>

#include "async/async_mutex.h"
#include "async/runtime.h"
#include "async/stop_channel.h"

namespace mbl {

class ServerControl {
 public:
  AsyncMutex<std::optional<StopSender>>& stop_sender() { return stop_tx_; }
  AsyncMutex<std::optional<std::uint32_t>>& pid() { return pid_; }

  // Sends the stop message and ends the process tree. `while_locked` runs
  // on the blocking pool after that, still under both locks, so that no new
  // start can begin before it is done (the exit clean-up undoes the Git
  // mirror there). Answers whether a server was known at all; with none,
  // nothing runs.
  asio::awaitable<bool> stop(Runtime& runtime, std::function<void()> while_locked = {});

 private:
  AsyncMutex<std::optional<StopSender>> stop_tx_;
  AsyncMutex<std::optional<std::uint32_t>> pid_;
};

}  // namespace mbl
