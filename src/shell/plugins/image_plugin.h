// The built-in image plug-in ("image"): its command table and the plug-in
// that serves it. Made on the main thread; its commands run there.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"

namespace lumivex::shell {

std::unique_ptr<Plugin> make_image_plugin();

// The namespace's commands, for the permission catalogue.
const CommandNamespace& image_commands();

}  // namespace lumivex::shell
