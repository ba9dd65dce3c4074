// The tray commands. The shell registers no tray plug-in, so they are only
// catalogued: a granted tray call fails with "plugin tray not found".
#pragma once

#include "shell/plugins/command_table.h"

namespace lumivex::shell {

const CommandNamespace& tray_commands();

}  // namespace lumivex::shell
