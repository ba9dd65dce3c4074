// The platform backend's application menu (here menu-gtk.cpp). Main thread
// only.
#pragma once

#include <tl/expected.hpp>

#include "shell/app_state.h"
#include "shell/error.h"

namespace lumivex::shell::platform {

// Makes `state.menu` the application's main menu.
tl::expected<void, Error> install_menu(AppState& state);

}  // namespace lumivex::shell::platform
