// The platform backend's windows (here webview-gtk.cpp). Main thread only.
#pragma once

#include <memory>

#include <tl/expected.hpp>

#include "shell/app_state.h"
#include "shell/error.h"
#include "shell/plugins/window_service.h"
#include "shell/window_settings.h"

namespace lumivex::shell::platform {

// Creates a window with one web view and shows it.
tl::expected<void, Error> create_window(AppState& state, const WindowSettings& settings);

// The window plug-in's service over the backend's windows (here
// plugins/window_service-gtk.cpp).
std::unique_ptr<WindowService> make_window_service(AppState& state);

}  // namespace lumivex::shell::platform
