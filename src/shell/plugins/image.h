// An image that a page holds: straight (not premultiplied) RGBA pixels, four
// bytes a pixel, rows top to bottom without padding. Made by the image
// plug-in; read by it and by the menu plug-in (icons). An image is not
// changed once made, so any thread may read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "shell/plugins/resource_table.h"

namespace lumivex::shell {

// The largest width and height of an image, in pixels.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 16384;
// The most pixels of an image (4096 x 4096): 64 MiB of RGBA.
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 16'777'216;

struct Image final : Resource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  std::string_view description() const override { return "an image"; }
  std::size_t held_bytes() const override { return rgba.size(); }
};

// Refuses a size that is zero, larger than MAX_IMAGE_SIDE on a side or of
// more than MAX_IMAGE_PIXELS pixels, with a text that gives both sides (and
// the limit it passes); checked before any pixel memory is taken.
tl::expected<void, std::string> check_image_size(std::int64_t width, std::int64_t height);

}  // namespace lumivex::shell
