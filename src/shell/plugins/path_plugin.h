// The built-in path plug-in ("path"): lexical operations on POSIX paths and
// the standard folders by name. Made on the main thread; its commands are
// cheap (no file-system access beyond the small user-dirs file) and run
// there, answering at once.
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/path_environment.h"

namespace lumivex::shell {

// `app_identifier` names the application's own folders (appConfig, ...).
std::unique_ptr<Plugin> make_path_plugin(std::string app_identifier,
                                         std::unique_ptr<PathEnvironment> environment);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& path_commands();

}  // namespace lumivex::shell
