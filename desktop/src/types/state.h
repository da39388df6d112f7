#pragma once
// The managed states that commands and the exit clean-up share.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "lib/async_mutex.h"
#include "lib/stop_channel.h"

namespace mbl {

using PidLock = AsyncMutex<std::optional<std::uint32_t>>;
using StopLock = AsyncMutex<std::optional<StopSender>>;

// The running MossBell server. Whoever needs both locks takes stop_tx first.
struct ProcessState {
  std::shared_ptr<StopLock> stop_tx = std::make_shared<StopLock>();
  std::shared_ptr<PidLock> pid = std::make_shared<PidLock>();
};

// Running installs: the version-install cancel flag and a running Git child.
struct InstallState {
  std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<PidLock> git_pid = std::make_shared<PidLock>();
};

// The same two objects as InstallState (not copies), for the exit clean-up.
struct OwnedArcs {
  std::shared_ptr<std::atomic<bool>> cancel_flag;
  std::shared_ptr<PidLock> git_pid;
};

}  // namespace mbl
