#include "shell/window_placement.h"

namespace lumivex::shell {

PixelPoint centre_in_area(const PixelRect& area, std::int64_t width, std::int64_t height) {
  // Signed integer division truncates toward zero, as the rule asks.
  return {area.left + (area.width - width) / 2, area.top + (area.height - height) / 2};
}

}  // namespace lumivex::shell
