// Decoding encoded images (PNG, JPEG, ICO) into RGBA pixels: the platform's
// image loader behind a narrow interface, so that the image plug-in is tested
// with a fake. A decoder checks the size that the data declares (see
// check_image_size) before it takes memory for the pixels.
//
// Called by the image plug-in's tasks on worker threads: a decoder serves
// several decodings at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "shell/plugins/image.h"

namespace lumivex::shell {

class ImageDecoderService {
 public:
  virtual ~ImageDecoderService() = default;
  // The image that `bytes` encode, or why it cannot be had.
  virtual tl::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes) = 0;
  // The image in the file at `path`; an unreadable file is refused with the
  // system's reason ("cannot read image file `{path}`: {} (os error {})"),
  // one that is not a regular file at once (see open_image_file).
  virtual tl::expected<Image, std::string> decode_file(const std::string& path) = 0;
};

// The platform's decoder (here gtk/image_decoder-gtk.cpp, gdk-pixbuf).
std::unique_ptr<ImageDecoderService> make_gtk_image_decoder_service();

}  // namespace lumivex::shell
