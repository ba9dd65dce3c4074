/*
 * Checks the gate on image dimensions and an image's byte count. check_image_size accepts at most
 * 16384 pixels on either side and 16777216 pixels in all; otherwise it returns an error text that
 * names the limit crossed. held_bytes reports the size of the rgba buffer.
 */
#include "shell/plugins/image.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(ImageSize, AcceptsUpToTheSideAndPixelLimits) {
  // 16384x1024 and 8192x2048 are both exactly 16777216 pixels, so each side bound and the area
  // bound are accepted when met exactly.
  const std::pair<std::int64_t, std::int64_t> accepted[] = {
      {1, 1}, {4096, 4096}, {16384, 1024}, {1, 16384}, {8192, 2048}};
  for (auto [width, height] : accepted) {
    EXPECT_TRUE(check_image_size(width, height)) << width << "x" << height;
  }
}

TEST(ImageSize, RefusalsNameTheLimitPassed) {
  struct Case {
    std::int64_t width, height;
    const char* expected;
  };
  // A zero or negative side is reported as empty before any limit is tested. 16384x16384 stays
  // within the side limit and fails only on area, with 268435456 pixels.
  const Case refused[] = {
      {0, 1, "image size 0x1 is empty"},
      {5, -1, "image size 5x-1 is empty"},
      {16385, 1, "image size 16385x1 is larger than 16384 pixels on a side"},
      {1, 20000, "image size 1x20000 is larger than 16384 pixels on a side"},
      {4097, 4096, "image size 4097x4096 has 16781312 pixels, more than the limit of 16777216"},
      {16384, 16384,
       "image size 16384x16384 has 268435456 pixels, more than the limit of 16777216"},
      {16384, 1025, "image size 16384x1025 has 16793600 pixels, more than the limit of 16777216"},
  };
  for (const auto& c : refused) {
    auto size = check_image_size(c.width, c.height);
    ASSERT_FALSE(size) << c.width << "x" << c.height;
    EXPECT_EQ(size.error(), c.expected);
  }
}

TEST(Image, HoldsItsPixelBytes) {
  Image image;
  image.rgba.resize(12);
  EXPECT_EQ(image.held_bytes(), 12u);
}

}  // namespace
}  // namespace lumivex::shell
