#pragma once
// The running MossBell server as this launcher run knows it: the stop
// channel to its exit watcher and its process group. Every stop goes
// through stop(), and the watcher's clearing through forget(); both take
// the two locks in the one order of the program (the stop channel first),
// so that no two of them can deadlock.
#include <asio.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "async/async_mutex.h"
#include "async/runtime.h"
#include "async/stop_channel.h"
#include "platform/process.h"

namespace mbl {

class ServerControl {
 public:
  using Process = std::shared_ptr<platform::ProcessGroup>;

  AsyncMutex<std::optional<StopSender>>& stop_sender() { return stop_tx_; }
  AsyncMutex<Process>& process() { return process_; }

  // Keeps `group` as the running server's process, which a crash of the
  // launcher then takes down with it (utils/crash.h) until it is forgotten.
  asio::awaitable<void> keep(Process group);

  // Sends the stop message and ends the process group. `while_locked` runs
  // on the blocking pool after that, still under both locks, so that no new
  // start can begin before it is done (the Git mirror is undone there).
  // Answers whether a server was known at all; with none, nothing runs.
  asio::awaitable<bool> stop(Runtime& runtime, std::function<void()> while_locked = {});

  // The exit watcher of `own` clears the slots once its server has ended,
  // but only while they still hold that server: after a stop a new start
  // may already have filled them with the next one. `while_locked` runs as
  // in stop(), and only when the slots were cleared.
  asio::awaitable<bool> forget(Runtime& runtime, const platform::ProcessGroup* own,
                               std::function<void()> while_locked = {});

 private:
  AsyncMutex<std::optional<StopSender>> stop_tx_;
  AsyncMutex<Process> process_;
};

}  // namespace mbl
