/*
 * Holds the running server's stop sender and its process group behind two async mutexes. keep
 * stores a new group and registers it for crash cleanup. stop and forget lock the sender before
 * the process slot, empty both slots, and unregister the group.
 */
#include "mossbell/server/server_control.h"

#include <utility>

#include "utils/crash.h"
#include "utils/log.h"

namespace mbl {

asio::awaitable<void> ServerControl::keep(Process group) {
  auto process = co_await process_.lock();
  // The group is registered for crash cleanup while the process lock is still held.
  set_crash_process_group(group->id());
  *process = std::move(group);
}

asio::awaitable<bool> ServerControl::stop(Runtime& runtime, std::function<void()> while_locked) {
  auto sender = co_await stop_tx_.lock();
  auto process = co_await process_.lock();
  // Either slot being filled is enough to count as a known server.
  if (!sender->has_value() && !*process) co_return false;
  LOG_INFO(log::kMossbell, "尝试停止铃苑...");
  // The watcher is told to stop before the group is ended.
  if (auto tx = std::exchange(*sender, std::nullopt)) co_await tx->send();
  if (auto group = std::exchange(*process, nullptr)) {
    // Ending the group waits for its processes: off the worker thread.
    auto end_group = [group = std::move(group)] {
      group->end();
      clear_crash_process_group(group->id());
    };
    (void)co_await spawn_blocking(runtime, std::move(end_group));
  }
  if (while_locked) (void)co_await spawn_blocking(runtime, std::move(while_locked));
  co_return true;
}

asio::awaitable<bool> ServerControl::forget(Runtime& runtime, const platform::ProcessGroup* own,
                                            std::function<void()> while_locked) {
  auto sender = co_await stop_tx_.lock();
  auto process = co_await process_.lock();
  // A different group here means a newer start has taken the slots, so nothing is touched.
  if (!*process || process->get() != own) co_return false;
  // Dropping the sender closes the channel: the watcher's stop arm ends.
  sender->reset();
  process->reset();
  clear_crash_process_group(own->id());
  if (while_locked) (void)co_await spawn_blocking(runtime, std::move(while_locked));
  co_return true;
}

}  // namespace mbl
