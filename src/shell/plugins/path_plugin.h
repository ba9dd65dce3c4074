// The built-in path plug-in ("path"): its command table and the plug-in
// that serves it. Made on the main thread; its commands run there.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"

namespace lumivex::shell {

std::unique_ptr<Plugin> make_path_plugin();

// The namespace's commands, for the permission catalogue.
const CommandNamespace& path_commands();

}  // namespace lumivex::shell
