/*
 * Checks a requested image size against the side and pixel limits before any pixels are allocated,
 * and returns a refusal text that names both sides.
 */
#include "shell/plugins/image.h"

#include <fmt/format.h>

namespace lumivex::shell {

tl::expected<void, std::string> check_image_size(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) {
    return tl::unexpected(fmt::format("image size {}x{} is empty", width, height));
  }
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
    return tl::unexpected(fmt::format("image size {}x{} is larger than {} pixels on a side", width,
                                      height, MAX_IMAGE_SIDE));
  }
  // Both sides are at most 16384 by this point, so the product fits in int64. For example,
  // 4096x4097 is refused as 16781312 pixels.
  if (width * height > MAX_IMAGE_PIXELS) {
    return tl::unexpected(fmt::format("image size {}x{} has {} pixels, more than the limit of {}",
                                      width, height, width * height, MAX_IMAGE_PIXELS));
  }
  return {};
}

}  // namespace lumivex::shell
