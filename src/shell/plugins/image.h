// An image that a page holds: straight (not premultiplied) RGBA pixels, four
// bytes a pixel, rows top to bottom without padding. Made by the image
// plug-in; read by it and by the menu plug-in (icons). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "shell/plugins/resource_table.h"

namespace lumivex::shell {

// The largest width and height of an image, in pixels.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 16384;

struct Image final : Resource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  std::string_view description() const override { return "an image"; }
};

// Refuses a size that is zero or larger than MAX_IMAGE_SIDE on a side, with a
// text that gives both sides; checked before any pixel memory is taken.
tl::expected<void, std::string> check_image_size(std::int64_t width, std::int64_t height);

}  // namespace lumivex::shell
