#include "shell/plugins/image_plugin.h"

#include <functional>
#include <utility>

#include <fmt/format.h>

#include "shell/plugins/command_args.h"

namespace lumivex::shell {
namespace {

// Answers `reply` with the rid of `image` in the table of `page`, or with why
// it cannot be had or held.
void answer_made(ResourceTable& resources, const TablePage& page,
                 tl::expected<Image, std::string> image, Responder& reply) {
  auto rid = std::move(image).and_then([&](Image decoded) {
    return resources.add(page, std::make_shared<Image>(std::move(decoded)));
  });
  if (!rid) return reply.reject(std::move(rid.error()));
  reply.resolve(*rid);
}

// Decodes on a worker thread and answers from there: a large image would
// otherwise hold the window while it decodes. The table is that of the
// calling page as it was when the call came.
void decode_in_task(ImagePluginState& images, const CommandRequest& request,
                    std::function<tl::expected<Image, std::string>(ImageDecoderService&)> decode) {
  request.tasks->spawn(
      [resources = images.resources, decoder = images.decoder,
       page = images.resources->page_of(request.caller.webview), decode = std::move(decode),
       reply = request.reply] { answer_made(*resources, page, decode(*decoder), *reply); });
}

ArgResult<ImageDecoderService*> decoder_of(ImagePluginState& images) {
  if (images.decoder == nullptr) return tl::unexpected(std::string("no image decoder here"));
  return images.decoder.get();
}

ArgResult<std::shared_ptr<Image>> image_arg(ImagePluginState& images,
                                            const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.integer("rid", 1, MAX_RID).and_then([&](std::int64_t rid) {
    return images.resources->find_as<Image>(request.caller.webview, static_cast<Rid>(rid),
                                            "an image");
  });
}

// The image of `width` x `height` pixels that member `rgba` of `args` holds,
// if the calling page's table has room for it.
ArgResult<Image> rgba_image(ImagePluginState& images, const CommandRequest& request,
                            const CommandArgs& args, std::int64_t width, std::int64_t height) {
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
    return images.resources->check_room(request.caller.webview, length)
        .and_then([&] { return args.byte_list("rgba"); })
        .map([&](std::vector<std::uint8_t> rgba) {
          Image image;
          image.width = static_cast<std::uint32_t>(width);
          image.height = static_cast<std::uint32_t>(height);
          image.rgba = std::move(rgba);
          return image;
        });
  });
}

CommandResult make_new(ImagePluginState& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(args.integer("width", 0, MAX_RID), args.integer("height", 0, MAX_RID))
      .and_then([&](auto size) {
        auto [width, height] = size;
        return rgba_image(images, request, args, width, height);
      })
      .and_then([&](Image image) {
        return images.resources->add(request.caller.webview,
                                     std::make_shared<Image>(std::move(image)));
      })
      .map([](Rid rid) { return nlohmann::json(rid); });
}

void from_bytes(ImagePluginState& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto bytes = args.byte_list("bytes");
  if (!bytes) return request.reply->reject(std::move(bytes.error()));
  if (auto decoder = decoder_of(images); !decoder) return request.reply->reject(decoder.error());
  decode_in_task(images, request, [bytes = std::move(*bytes)](ImageDecoderService& decoder) {
    return decoder.decode(bytes);
  });
}

void from_path(ImagePluginState& images, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto path = args.string("path");
  if (!path) return request.reply->reject(std::move(path.error()));
  if (path->empty()) return request.reply->reject(args.invalid("path", "a non-empty path"));
  if (auto decoder = decoder_of(images); !decoder) return request.reply->reject(decoder.error());
  decode_in_task(images, request, [path = std::move(*path)](ImageDecoderService& decoder) {
    return decoder.decode_file(path);
  });
}

// The pixels as a JSON array, built and sent from a worker thread: for a
// large image that takes long, and the image does not change meanwhile.
void rgba(ImagePluginState& images, const CommandRequest& request) {
  auto image = image_arg(images, request);
  if (!image) return request.reply->reject(std::move(image.error()));
  request.tasks->spawn([image = std::move(*image), reply = request.reply] {
    reply->resolve(nlohmann::json(image->rgba));
  });
}

CommandResult size(ImagePluginState& images, const CommandRequest& request) {
  return image_arg(images, request).map([](const std::shared_ptr<Image>& image) {
    return nlohmann::json{{"width", image->width}, {"height", image->height}};
  });
}

// The image commands: the default set in its stored order, then the rest.
constexpr CommandRow<ImagePluginState> ROWS[] = {
    {"new", true, make_new},
    {"from_bytes", true, nullptr, from_bytes},
    {"from_path", true, nullptr, from_path},
    {"rgba", true, nullptr, rgba},
    {"size", true, size},
};

}  // namespace

std::unique_ptr<Plugin> make_image_plugin(ImagePluginState service) {
  if (service.resources == nullptr) service.resources = std::make_shared<ResourceTable>();
  return std::make_unique<TablePlugin<ImagePluginState>>(
      "image", ROWS, std::make_unique<ImagePluginState>(std::move(service)));
}

const CommandNamespace& image_commands() {
  static const CommandNamespace space = command_namespace<ImagePluginState>("core:image", ROWS);
  return space;
}

}  // namespace lumivex::shell
