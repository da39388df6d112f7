#pragma once
// The launcher's logo as the default window icon: 32 x 32 pixels of raw RGBA
// (4 bytes per pixel, rows top to bottom, not premultiplied).
#include <cstdint>
#include <span>

namespace mbl {

inline constexpr int kWindowIconSize = 32;

std::span<const std::uint8_t> window_icon_rgba();

}  // namespace mbl
