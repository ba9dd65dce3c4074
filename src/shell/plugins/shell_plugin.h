// The shell plug-in ("shell"): hands links that a page wants opened in a new
// window to the system's default handler.
//
// Its page script LINK_OPENER_SCRIPT intercepts clicks on links with target
// "_blank" to web, mail and phone addresses and calls "plugin:shell|open"
// instead of letting the web view open them. The open command checks the
// address against the open scope (DEFAULT_OPEN_PATTERN) and starts the
// opener on a shell worker thread. Made on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"

namespace lumivex::shell {

extern const std::string_view LINK_OPENER_SCRIPT;

struct ShellPluginSettings {
  // The program that opens addresses; empty: the system's opener. Only test
  // harnesses set it.
  std::string opener_program;
};

std::unique_ptr<Plugin> make_shell_plugin(ShellPluginSettings settings = {});

// The namespace's commands, for the permission catalogue.
const CommandNamespace& shell_commands();

}  // namespace lumivex::shell
