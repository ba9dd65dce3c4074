/*
 * Decodes the fake test format from a byte span and serves decode_file from the in-memory files
 * map, so the plug-in tests need no platform loader. decode_file looks the path up and hands the
 * stored bytes to decode, which reads the header, checks the declared size with check_image_size,
 * and only then requires the pixel bytes to match. encode writes the same header so that tests can
 * build valid or broken input.
 */
#include "shell/plugins/image_decoder-fake.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace lumivex::shell {

tl::expected<Image, std::string> FakeImageDecoderService::decode(
    std::span<const std::uint8_t> bytes) {
  // Six header bytes are needed before the size bytes at offsets 4 and 5 can be read; shorter data
  // and data without the magic get the same refusal.
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "FAKE", 4) != 0) {
    return tl::unexpected(std::string("the image data is not in a known format"));
  }
  // Mapping 255 to 20000 lets a test declare a size that the size check refuses without supplying
  // any pixels.
  auto side = [](std::uint8_t byte) -> std::int64_t { return byte == 255 ? 20000 : byte; };
  std::int64_t width = side(bytes[4]);
  std::int64_t height = side(bytes[5]);
  return check_image_size(width, height).and_then([&]() -> tl::expected<Image, std::string> {
    std::size_t length = static_cast<std::size_t>(width * height * 4);
    // The match must be exact, so both missing and surplus bytes are refused as cut short; for
    // example, 2x3 needs 24 pixel bytes, or 30 bytes in all.
    if (bytes.size() - 6 != length) {
      return tl::unexpected(std::string("the image data is cut short"));
    }
    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.assign(bytes.begin() + 6, bytes.end());
    return image;
  });
}

tl::expected<Image, std::string> FakeImageDecoderService::decode_file(const std::string& path) {
  auto file = files.find(path);
  if (file == files.end()) {
    // The text has the same form as the system's reason for a missing file that the interface
    // documents.
    return tl::unexpected(
        fmt::format("cannot read image file `{}`: No such file or directory (os error 2)", path));
  }
  return decode(file->second);
}

std::vector<std::uint8_t> FakeImageDecoderService::encode(std::uint8_t width, std::uint8_t height,
                                                          const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> bytes(6 + rgba.size());
  const std::uint8_t head[] = {'F', 'A', 'K', 'E', width, height};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  std::copy(rgba.begin(), rgba.end(), bytes.begin() + 6);
  return bytes;
}

}  // namespace lumivex::shell
