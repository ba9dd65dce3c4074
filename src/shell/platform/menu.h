// The platform backend's application menu (here menu-gtk.cpp). Main thread
// only.
#pragma once

#include <memory>

#include <tl/expected.hpp>

#include "shell/app_state.h"
#include "shell/error.h"
#include "shell/page_callbacks.h"
#include "shell/plugins/menu_service.h"

namespace lumivex::shell::platform {

// Makes `state.menu` the application's main menu.
tl::expected<void, Error> install_menu(AppState& state);

// Shows page-built menus in the windows of `state`; their items call the
// page's handlers through `callbacks` (may be null: no handler is called).
std::shared_ptr<MenuPlatform> make_menu_platform(AppState& state,
                                                 std::shared_ptr<PageCallbacks> callbacks);

}  // namespace lumivex::shell::platform
