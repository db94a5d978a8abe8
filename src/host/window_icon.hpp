// The window's own icon, built into the program: a 16 x 16 image, 8 bits each of red, green,
// blue and alpha per pixel, row by row (1024 bytes), generated at build time from the program's
// source image (tools/packaging).
#pragma once

#include <cstdint>
#include <span>

namespace pos::host {

inline constexpr int kWindowIconSize = 16;

std::span<const std::uint8_t> window_icon_rgba();

}  // namespace pos::host
