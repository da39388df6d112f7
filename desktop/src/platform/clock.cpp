/*
 * wall_now answers with a live ScopedWallClock's fixed time, held in one shared override slot, and
 * otherwise with system_clock::now.
 */
#include "platform/clock.h"

namespace mbl::platform {
namespace {

OverrideSlot<WallTime>& fixed_wall_time() {
  static OverrideSlot<WallTime> slot;
  return slot;
}

}  // namespace

WallTime wall_now() { return fixed_wall_time().get().value_or(std::chrono::system_clock::now()); }

ScopedWallClock::ScopedWallClock(WallTime fixed) : override_(fixed_wall_time(), fixed) {}

}  // namespace mbl::platform
