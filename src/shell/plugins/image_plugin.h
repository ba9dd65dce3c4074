// The built-in image plug-in ("image"): images that a page makes from RGBA
// pixels, from encoded bytes (PNG, JPEG, ICO) or from a file, held in the
// caller's resource table, and read back as pixels and size. Made on the main
// thread; its commands start there, and decoding and the pixels' reply run as
// tasks on the shell's worker threads.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/image_decoder.h"
#include "shell/plugins/resource_table.h"

namespace lumivex::shell {

// What the image commands work with. Without a decoder, from_bytes and
// from_path are refused.
struct ImagePluginState {
  std::shared_ptr<ResourceTable> resources;
  std::shared_ptr<ImageDecoderService> decoder;
};

std::unique_ptr<Plugin> make_image_plugin(ImagePluginState service);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& image_commands();

}  // namespace lumivex::shell
