#pragma once
// The running Node.js or Git install.
#include <atomic>

namespace mbl {

struct ToolInstallState {
  // Raised by cancel_git_node_install; each Node.js or Git install clears it
  // when it starts and ends as cancelled when it sees it raised while data
  // flows.
  std::atomic<bool> cancelled{false};
};

}  // namespace mbl
