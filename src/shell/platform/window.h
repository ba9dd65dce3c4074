// The platform backend's windows (here webview-gtk.cpp). Main thread only.
#pragma once

#include <tl/expected.hpp>

#include "shell/app_state.h"
#include "shell/error.h"
#include "shell/window_settings.h"

namespace lumivex::shell::platform {

// Creates a window with one web view and shows it.
tl::expected<void, Error> create_window(AppState& state, const WindowSettings& settings);

}  // namespace lumivex::shell::platform
