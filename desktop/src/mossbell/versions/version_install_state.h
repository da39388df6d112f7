#pragma once
// A running MossBell version install.
#include <atomic>

namespace mbl {

struct VersionInstallState {
  // Raised by cancel_install and by the exit clean-up; an install clears it
  // when it begins and ends as cancelled when it sees it raised.
  std::atomic<bool> cancelled{false};
};

}  // namespace mbl
