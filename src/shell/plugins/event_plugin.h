// The built-in event plug-in ("event"): its command table and the plug-in
// that serves it over the shell's EventBus. Made on the main thread; its
// commands run there.
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/event_bus.h"

namespace lumivex::shell {

std::unique_ptr<Plugin> make_event_plugin(std::shared_ptr<EventBus> bus);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& event_commands();

}  // namespace lumivex::shell
