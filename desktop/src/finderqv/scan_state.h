#pragma once
// The disk scan for MossBell installations: one runs at a time.
#include <atomic>

namespace mbl {

struct ScanState {
  // Raised by the scan's cancel command and by the exit clean-up; a scan
  // clears it when it starts and its walkers stop at their next check.
  std::atomic<bool> cancelled{false};
};

}  // namespace mbl
