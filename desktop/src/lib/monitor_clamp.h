#pragma once
// Keeping a window position on the monitors that exist now.
#include <cstdint>

#include "lib/app.h"

namespace mbl {

// The window size to fit, when the caller knows it.
struct SizeHint {
  bool valid = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The position unchanged when the window, placed there, lies wholly on one
// monitor (or the monitors cannot be listed); otherwise the position clamped
// monitor by monitor, in the window system's order, ending on the last one.
// The size is the hint when valid, else the window's outer size, else
// 1200 by 800; negative values count as 0.
//
// A monitor smaller than the window on an axis can never contain it: it is
// skipped for the containment test, and on that axis the position goes to
// the monitor's left or top edge, so the window's top-left corner (where
// its title bar starts) stays on screen.
Point clamp_to_monitors(Window& window, Point requested, SizeHint hint);

}  // namespace mbl
