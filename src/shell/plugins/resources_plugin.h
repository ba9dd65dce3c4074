// The built-in resources plug-in ("resources"): `close` drops an object that
// the calling page holds (an image, a menu, a menu item) from its resource
// table. Made on the main thread; its commands run there.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/resource_table.h"

namespace lumivex::shell {

std::unique_ptr<Plugin> make_resources_plugin(std::shared_ptr<ResourceTable> resources);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& resources_commands();

}  // namespace lumivex::shell
