#pragma once
// The wall clock the program reads for the times it writes down (the stamp in
// the name of a kept-aside file, dates it stores). A test fixes it with a
// ScopedWallClock, so a name or a date built from it can be checked exactly.
#include <chrono>

#include "platform/scoped_override.h"

namespace mbl::platform {

using WallTime = std::chrono::system_clock::time_point;

WallTime wall_now();

class ScopedWallClock {
 public:
  explicit ScopedWallClock(WallTime fixed);

 private:
  ScopedOverride<WallTime> override_;
};

}  // namespace mbl::platform
