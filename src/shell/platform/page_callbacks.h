// The platform backend's way into pages (here page_callbacks-gtk.cpp): the
// PageCallbacks that the built-in plug-ins call back through. Made on the
// main thread while the shell is built; the object's call() may then be used
// from any thread.
#pragma once

#include <memory>

#include "shell/app_state.h"
#include "shell/page_callbacks.h"

namespace lumivex::shell::platform {

// Calls run in the main frame of the registrant's web view. Registers an
// AppState::page_replaced observer that drops the calls still queued for a
// page whose document went.
std::shared_ptr<PageCallbacks> make_page_callbacks(AppState& state);

}  // namespace lumivex::shell::platform
