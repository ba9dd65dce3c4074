// The platform backend behind the shell: the one place that calls the
// windowing system and the web engine. Each platform provides these in its
// own files (here app-gtk.cpp, webview-gtk.cpp, menu-gtk.cpp, bridge-gtk.cpp).
// Main thread only, except post_to_main_thread().
#pragma once

#include <functional>

#include <tl/expected.hpp>

#include "shell/app_state.h"
#include "shell/error.h"
#include "shell/window_settings.h"

namespace lumivex::shell::platform {

// Creates the platform application object and its event loop.
tl::expected<void, Error> create_application(AppState& state);

// The name the platform reports for the running application.
std::string application_name(const AppState& state);

// Makes `state.menu` the application's main menu.
tl::expected<void, Error> install_menu(AppState& state);

// Creates a window with one web view and shows it.
tl::expected<void, Error> create_window(AppState& state, const WindowSettings& settings);

// Runs the event loop; `on_ready` runs once when it is ready. Ends the
// process with the loop's exit code.
[[noreturn]] void run_event_loop(AppState& state, std::function<void()> on_ready);

// Runs `task` on the main thread soon. Callable from any thread.
void post_to_main_thread(std::function<void()> task);

}  // namespace lumivex::shell::platform
