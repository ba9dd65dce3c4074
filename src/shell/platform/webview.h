// The platform backend's web views as the web-view plug-in sees them (here
// plugins/webview_service-gtk.cpp). Main thread only.
#pragma once

#include <memory>

#include "shell/app_state.h"
#include "shell/plugins/webview_service.h"

namespace lumivex::shell::platform {

// The web-view plug-in's service over the backend's windows. Developer tools
// open only when `developer_tools` is set (never in the shipped program).
std::unique_ptr<WebviewService> make_webview_service(AppState& state, bool developer_tools);

}  // namespace lumivex::shell::platform
