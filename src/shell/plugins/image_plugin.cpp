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

ArgResult<std::shared_ptr<Image>> image_arg(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto rid = args.integer("rid", 1, MAX_RID);
  if (!rid) return tl::unexpected(std::move(rid.error()));
  return images.resources->find_as<Image>(request.caller.webview, static_cast<Rid>(*rid),
                                          "an image");
}

CommandResult make_new(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto width = args.integer("width", 0, MAX_RID);
  if (!width) return tl::unexpected(std::move(width.error()));
  auto height = args.integer("height", 0, MAX_RID);
  if (!height) return tl::unexpected(std::move(height.error()));
  if (auto size = check_image_size(*width, *height); !size) {
    return tl::unexpected(std::move(size.error()));
  }
  // The declared size is checked against the array before its bytes are
  // copied, so a page cannot make the shell take more than the array holds.
  const nlohmann::json* pixels = args.find("rgba");
  auto length = static_cast<std::size_t>(*width * *height * 4);
  if (pixels != nullptr && pixels->is_array() && pixels->size() != length) {
    return tl::unexpected(fmt::format(
        "invalid args `rgba` for command `new`: expected {} bytes for {}x{} pixels, got {}", length,
        *width, *height, pixels->size()));
  }
  auto rgba = args.byte_list("rgba");
  if (!rgba) return tl::unexpected(std::move(rgba.error()));
  Image image;
  image.width = static_cast<std::uint32_t>(*width);
  image.height = static_cast<std::uint32_t>(*height);
  image.rgba = std::move(*rgba);
  return made(images, request, std::move(image));
}

CommandResult from_bytes(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto bytes = args.byte_list("bytes");
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  if (images.decoder == nullptr) return tl::unexpected(std::string("no image decoder here"));
  auto image = images.decoder->decode(*bytes);
  if (!image) return tl::unexpected(std::move(image.error()));
  return made(images, request, std::move(*image));
}

CommandResult from_path(ImageService& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto path = args.string("path");
  if (!path) return tl::unexpected(std::move(path.error()));
  if (path->empty()) return tl::unexpected(args.invalid("path", "a non-empty path"));
  if (images.decoder == nullptr) return tl::unexpected(std::string("no image decoder here"));
  auto image = images.decoder->decode_file(*path);
  if (!image) return tl::unexpected(std::move(image.error()));
  return made(images, request, std::move(*image));
}

CommandResult rgba(ImageService& images, const CommandRequest& request) {
  auto image = image_arg(images, request);
  if (!image) return tl::unexpected(std::move(image.error()));
  return nlohmann::json((*image)->rgba);
}

CommandResult size(ImageService& images, const CommandRequest& request) {
  auto image = image_arg(images, request);
  if (!image) return tl::unexpected(std::move(image.error()));
  return nlohmann::json{{"width", (*image)->width}, {"height", (*image)->height}};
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
