// The platform backend's application object and event loop. Each platform
// provides these in its own files (here app-gtk.cpp). Main thread only,
// except post_to_main_thread().
#pragma once

#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "shell/app_state.h"
#include "shell/error.h"

namespace lumivex::shell::platform {

// Creates the platform application object and its event loop.
tl::expected<void, Error> create_application(AppState& state);

// The name the platform reports for the running application.
std::string application_name(const AppState& state);

// Runs the event loop; `on_ready` runs once when it is ready. Ends the
// process with the loop's exit code.
[[noreturn]] void run_event_loop(AppState& state, std::function<void()> on_ready);

// Runs `task` on the main thread soon. Callable from any thread.
void post_to_main_thread(std::function<void()> task);

}  // namespace lumivex::shell::platform
