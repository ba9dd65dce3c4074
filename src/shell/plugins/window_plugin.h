// The built-in window plug-in ("window"): its command table and the plug-in
// that serves it through a WindowService. Made on the main thread; its
// commands run there.
//
// Window commands take an optional `label` (default: the caller's window);
// an unknown label is refused with "window `{}` not found".
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/window_service.h"

namespace lumivex::shell {

// A plug-in made without a service serves none of its commands.
std::unique_ptr<Plugin> make_window_plugin(std::unique_ptr<WindowService> windows);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& window_commands();

}  // namespace lumivex::shell
