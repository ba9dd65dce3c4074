// The built-in web-view plug-in ("webview"): its command table and the
// plug-in that serves it through a WebviewService. Made on the main thread;
// its commands run there.
//
// Web-view commands take an optional `label` (default: the caller's web
// view); an unknown label is refused with "webview `{}` not found".
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/webview_service.h"

namespace lumivex::shell {

// A plug-in made without a service serves none of its commands.
std::unique_ptr<Plugin> make_webview_plugin(std::unique_ptr<WebviewService> webviews);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& webview_commands();

}  // namespace lumivex::shell
