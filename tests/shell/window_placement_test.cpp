#include "shell/window_placement.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(CentreInArea, CentresARetinaWindowBelowTheMenuBar) {
  // 2880 x 1750 visible pixels at scale 2 from (0, 50); 1280 x 840 points.
  PixelPoint corner = centre_in_area({0, 50, 2880, 1750}, 2560, 1680);
  EXPECT_EQ(corner.x, 160);
  EXPECT_EQ(corner.y, 85);
  // (80, 42.5) in logical units.
  EXPECT_DOUBLE_EQ(static_cast<double>(corner.x) / 2, 80.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(corner.y) / 2, 42.5);
}

TEST(CentreInArea, HalvesDifferencesTowardZero) {
  struct Case {
    PixelRect area;
    std::int64_t width, height;
    PixelPoint expected;
  };
  const Case cases[] = {
      {{0, 0, 1121, 1000}, 1000, 1000, {60, 0}},          // odd difference 121
      {{0, 0, 1000, 1000}, 1121, 1121, {-60, -60}},       // -121: truncated, not floored
      {{10, 20, 800, 600}, 1280, 840, {-230, -100}},      // area smaller than the window
      {{-1920, 0, 1920, 1080}, 1280, 840, {-1600, 120}},  // a display left of the main one
  };
  for (const auto& c : cases) {
    PixelPoint corner = centre_in_area(c.area, c.width, c.height);
    EXPECT_EQ(corner.x, c.expected.x);
    EXPECT_EQ(corner.y, c.expected.y);
  }
}

}  // namespace
}  // namespace lumivex::shell
