// An in-memory image decoder for tests of the image and menu plug-ins: it
// decodes its own tiny format and reads "files" from a map that the test
// fills. Single thread.
//
// The format: "FAKE", then the width and the height as one byte each, then
// every pixel's four RGBA bytes. A width or height byte of 255 stands for a
// declared size of 20000, which the decoder refuses before reading pixels.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shell/plugins/image_decoder.h"

namespace lumivex::shell {

class FakeImageDecoderService final : public ImageDecoderService {
 public:
  tl::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes) override;
  tl::expected<Image, std::string> decode_file(const std::string& path) override;

  // The bytes of the file at `path`; a path without bytes is unreadable.
  std::map<std::string, std::vector<std::uint8_t>> files;

  // The encoding of an image in the fake format.
  static std::vector<std::uint8_t> encode(std::uint8_t width, std::uint8_t height,
                                          const std::vector<std::uint8_t>& rgba);
};

}  // namespace lumivex::shell
