#pragma once
// Process-wide switch of the disk scan for MossBell installations.
#include <atomic>

namespace mbl {

// Raised by the scan's cancel command and by the exit clean-up; a scan
// clears it when it starts and its walkers stop at their next check.
inline std::atomic<bool> SCAN_CANCELLED{false};

}  // namespace mbl
