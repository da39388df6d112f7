#pragma once
// Process-wide switch of the Node.js and Git downloads.
#include <atomic>

namespace mbl {

// Raised by the cancel command; each Node.js or Git download clears it when
// it starts and ends as cancelled when it sees it raised while data flows.
inline std::atomic<bool> GIT_NODE_INSTALL_CANCELLED{false};

}  // namespace mbl
