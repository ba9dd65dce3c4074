#include "shell/plugins/image_plugin.h"

#include <fmt/format.h>

#include "shell/plugins/command_args.h"

namespace lumivex::shell {
namespace {

nlohmann::json made(ImageService& images, const CommandRequest& request, Image image) {
  Rid rid =
      images.resources->add(request.caller.webview, std::make_shared<Image>(std::move(image)));
  return rid;
}

ArgResult<ImageDecoder*> decoder_of(ImageService& images) {
  if (images.decoder == nullptr) return tl::unexpected(std::string("no image decoder here"));
  return images.decoder.get();
}

ArgResult<std::shared_ptr<Image>> image_arg(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.integer("rid", 1, MAX_RID).and_then([&](std::int64_t rid) {
    return images.resources->find_as<Image>(request.caller.webview, static_cast<Rid>(rid),
                                            "an image");
  });
}

// The image of `width` x `height` pixels that member `rgba` of `args` holds.
ArgResult<Image> rgba_image(const CommandArgs& args, std::int64_t width, std::int64_t height) {
  return check_image_size(width, height).and_then([&]() -> ArgResult<Image> {
    // The declared size is checked against the array before its bytes are
    // copied, so a page cannot make the shell take more than the array holds.
    const nlohmann::json* pixels = args.find("rgba");
    auto length = static_cast<std::size_t>(width * height * 4);
    if (pixels != nullptr && pixels->is_array() && pixels->size() != length) {
      return tl::unexpected(fmt::format(
          "invalid args `rgba` for command `new`: expected {} bytes for {}x{} pixels, got {}",
          length, width, height, pixels->size()));
    }
    return args.byte_list("rgba").map([&](std::vector<std::uint8_t> rgba) {
      Image image;
      image.width = static_cast<std::uint32_t>(width);
      image.height = static_cast<std::uint32_t>(height);
      image.rgba = std::move(rgba);
      return image;
    });
  });
}

CommandResult make_new(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(args.integer("width", 0, MAX_RID), args.integer("height", 0, MAX_RID))
      .and_then([&](auto size) {
        auto [width, height] = size;
        return rgba_image(args, width, height);
      })
      .map([&](Image image) { return made(images, request, std::move(image)); });
}

CommandResult from_bytes(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.byte_list("bytes").and_then([&](const std::vector<std::uint8_t>& bytes) {
    return decoder_of(images)
        .and_then([&](ImageDecoder* decoder) { return decoder->decode(bytes); })
        .map([&](Image image) { return made(images, request, std::move(image)); });
  });
}

CommandResult from_path(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.string("path").and_then([&](const std::string& path) -> CommandResult {
    if (path.empty()) return tl::unexpected(args.invalid("path", "a non-empty path"));
    return decoder_of(images)
        .and_then([&](ImageDecoder* decoder) { return decoder->decode_file(path); })
        .map([&](Image image) { return made(images, request, std::move(image)); });
  });
}

CommandResult rgba(ImageService& images, const CommandRequest& request) {
  return image_arg(images, request).map([](const std::shared_ptr<Image>& image) {
    return nlohmann::json(image->rgba);
  });
}

CommandResult size(ImageService& images, const CommandRequest& request) {
  return image_arg(images, request).map([](const std::shared_ptr<Image>& image) {
    return nlohmann::json{{"width", image->width}, {"height", image->height}};
  });
}

// The image commands: the default set in its stored order, then the rest.
constexpr CommandRow<ImageService> ROWS[] = {
    {"new", true, make_new},        {"from_bytes", true, from_bytes},
    {"from_path", true, from_path}, {"rgba", true, rgba},
    {"size", true, size},
};

}  // namespace

std::unique_ptr<Plugin> make_image_plugin(ImageService service) {
  if (service.resources == nullptr) service.resources = std::make_shared<ResourceTable>();
  return std::make_unique<TablePlugin<ImageService>>(
      "image", ROWS, std::make_unique<ImageService>(std::move(service)));
}

const CommandNamespace& image_commands() {
  static const CommandNamespace space = command_namespace<ImageService>("core:image", ROWS);
  return space;
}

}  // namespace lumivex::shell
