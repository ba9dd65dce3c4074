// The shell's own plug-ins: path, event, window, webview, app, resources,
// image and menu, and the internal channel plug-in. Each is registered under
// its name and handles no command yet, so every call that reaches one is
// answered "Command {} not found". Built on the main thread.
#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.h"

namespace lumivex::shell {

// In registration order: the eight built-in plug-ins, then the channel plug-in.
std::vector<std::unique_ptr<Plugin>> make_builtin_plugins();

}  // namespace lumivex::shell
