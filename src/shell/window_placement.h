// Placing a new window: the centring rule, in device pixels. Pure functions,
// callable from any thread.
#pragma once

#include <cstdint>

namespace lumivex::shell {

struct PixelRect {  // device pixels
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// Top-left corner that centres an inner area of `width` x `height` device
// pixels in `area`. Each halved difference truncates toward zero and may be
// negative when the area is smaller than the window.
PixelPoint centre_in_area(const PixelRect& area, std::int64_t width, std::int64_t height);

}  // namespace lumivex::shell
