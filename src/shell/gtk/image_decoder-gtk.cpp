// The platform's image decoder: gdk-pixbuf's loaders for PNG, JPEG and ICO,
// fed in chunks so that a declared size out of bounds is refused as soon as
// the header is read, before the loader takes memory for the pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/os_error.h"
#include "shell/plugins/image_decoder.h"
#include "shell/plugins/image_file.h"

namespace lumivex::shell {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// The loader type for the data's format, told by its first bytes; only
// these three formats are decoded.
const char* loader_type(std::span<const std::uint8_t> head) {
  auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "png";
  if (starts({0xff, 0xd8, 0xff})) return "jpeg";
  if (starts({0, 0, 1, 0})) return "ico";
  return nullptr;
}

// One decoding: data goes in chunk by chunk, the image comes out at the end.
class PixbufLoad {
 public:
  ~PixbufLoad() {
    if (loader_ != nullptr) {
      if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
      g_object_unref(loader_);
    }
  }

  // Feeds the next chunk; a refusal ends the decoding.
  tl::expected<void, std::string> write(std::span<const std::uint8_t> chunk) {
    if (loader_ == nullptr) {
      const char* type = loader_type(chunk);
      if (type == nullptr) {
        return tl::unexpected(std::string("the image data is not PNG, JPEG or ICO"));
      }
      loader_ = gdk_pixbuf_loader_new_with_type(type, nullptr);
      if (loader_ == nullptr) {
        return tl::unexpected(fmt::format("no {} image loader is installed", type));
      }
      g_signal_connect(loader_, "size-prepared", G_CALLBACK(on_size_prepared), this);
      g_signal_connect(loader_, "area-updated", G_CALLBACK(on_area_updated), this);
    }
    GError* error = nullptr;
    gboolean written = gdk_pixbuf_loader_write(loader_, chunk.data(), chunk.size(), &error);
    if (size_refusal_) {
      g_clear_error(&error);
      return tl::unexpected(*size_refusal_);
    }
    if (!written) return tl::unexpected(failure(error));
    return {};
  }

  tl::expected<Image, std::string> finish() {
    if (loader_ == nullptr) return tl::unexpected(std::string("the image data is empty"));
    GError* error = nullptr;
    closed_ = true;
    gboolean done = gdk_pixbuf_loader_close(loader_, &error);
    if (size_refusal_) {
      g_clear_error(&error);
      return tl::unexpected(*size_refusal_);
    }
    if (!done) return tl::unexpected(failure(error));
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_);
    if (pixbuf == nullptr) return tl::unexpected(std::string("the image data cannot be decoded"));
    // Some loaders take data that ends early without a word: the rows they
    // never reached would be blank.
    if (rows_done_ < gdk_pixbuf_get_height(pixbuf)) {
      return tl::unexpected(std::string("the image data is cut short"));
    }
    return rgba_of(pixbuf);
  }

 private:
  static void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* load = static_cast<PixbufLoad*>(data);
    if (auto size = check_image_size(width, height); !size) {
      load->size_refusal_ = size.error();
      // A size of nothing makes the loader stop before it allocates.
      gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
  }

  static void on_area_updated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto* load = static_cast<PixbufLoad*>(data);
    load->rows_done_ = std::max(load->rows_done_, y + height);
  }

  static std::string failure(GError* error) {
    std::string text = fmt::format("the image data cannot be decoded: {}",
                                   error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return text;
  }

  static Image rgba_of(GdkPixbuf* pixbuf) {
    Image image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.reserve(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const guint8* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const guint8* pixel =
            row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
        image.rgba.insert(image.rgba.end(), pixel, pixel + 3);
        image.rgba.push_back(channels == 4 ? pixel[3] : 0xff);
      }
    }
    return image;
  }

  GdkPixbufLoader* loader_ = nullptr;
  bool closed_ = false;
  int rows_done_ = 0;  // the rows decoded so far, from the top
  std::optional<std::string> size_refusal_;
};

class PixbufDecoder final : public ImageDecoderService {
 public:
  tl::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes) override {
    PixbufLoad load;
    tl::expected<void, std::string> written;
    for (std::size_t at = 0; written && at < bytes.size(); at += kChunk) {
      written = load.write(bytes.subspan(at, std::min(kChunk, bytes.size() - at)));
    }
    return written.and_then([&] { return load.finish(); });
  }

  tl::expected<Image, std::string> decode_file(const std::string& path) override {
    auto unreadable = [&](int number) {
      return tl::unexpected(
          fmt::format("cannot read image file `{}`: {}", path, os_error_text(number)));
    };
    return open_image_file(path).and_then([&](int fd) -> tl::expected<Image, std::string> {
      PixbufLoad load;
      std::vector<std::uint8_t> buffer(kChunk);
      tl::expected<void, std::string> written;
      while (written) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          int number = errno;
          ::close(fd);
          return unreadable(number);
        }
        if (n == 0) break;
        written = load.write({buffer.data(), static_cast<std::size_t>(n)});
      }
      ::close(fd);
      return written.and_then([&] { return load.finish(); });
    });
  }
};

}  // namespace

std::unique_ptr<ImageDecoderService> make_gtk_image_decoder_service() {
  return std::make_unique<PixbufDecoder>();
}

}  // namespace lumivex::shell
