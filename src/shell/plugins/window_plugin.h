// The built-in window plug-in ("window"): its command table and the plug-in
// that serves it. Made on the main thread; its commands run there.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"

namespace lumivex::shell {

std::unique_ptr<Plugin> make_window_plugin();

// The namespace's commands, for the permission catalogue.
const CommandNamespace& window_commands();

}  // namespace lumivex::shell
