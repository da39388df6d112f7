#include "lib/monitor_clamp.h"

#include <algorithm>

namespace mbl {
namespace {

constexpr Size kFallbackSize{1200, 800};

// The range of positions on one axis that keeps an extent of `length` inside
// [origin, origin + span); empty when the extent is longer.
struct Range {
  std::int64_t low;
  std::int64_t high;
  bool empty() const { return high < low; }
};

Range axis_range(std::int32_t origin, std::int32_t span, std::int64_t length) {
  return {origin, std::int64_t{origin} + span - length};
}

std::int64_t clamp_axis(std::int64_t value, const Range& range) {
  if (range.empty()) return range.low;
  return std::clamp(value, range.low, range.high);
}

bool within(std::int64_t value, const Range& range) {
  return !range.empty() && value >= range.low && value <= range.high;
}

Size window_size(Window& window, const SizeHint& hint) {
  Size size =
      hint.valid ? Size{hint.width, hint.height} : window.outer_size().value_or(kFallbackSize);
  size.width = std::max(size.width, 0);
  size.height = std::max(size.height, 0);
  return size;
}

}  // namespace

Point clamp_to_monitors(Window& window, Point requested, SizeHint hint) {
  const auto monitors = window.monitors();
  if (!monitors || monitors->empty()) return requested;
  const Size size = window_size(window, hint);
  std::int64_t cx = requested.x;
  std::int64_t cy = requested.y;
  for (const Monitor& monitor : *monitors) {
    const Range xs = axis_range(monitor.position.x, monitor.size.width, size.width);
    const Range ys = axis_range(monitor.position.y, monitor.size.height, size.height);
    if (within(requested.x, xs) && within(requested.y, ys)) return requested;
    cx = clamp_axis(cx, xs);
    cy = clamp_axis(cy, ys);
  }
  // Each clamp leaves the value inside a monitor's coordinates.
  return Point{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
}

}  // namespace mbl
