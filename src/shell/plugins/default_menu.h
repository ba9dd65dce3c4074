// The default application menu, built as the same tree of menu objects that
// pages build (menu_object.h), so that one renderer draws both. The shell
// installs it while it is built, since the application sets no menu of its
// own; the menu plug-in hands pages copies of it. Pure functions, callable
// from any thread.
#pragma once

#include <memory>
#include <string_view>

#include "shell/plugins/menu_object.h"

namespace lumivex::shell {

// A Menu of six Submenus: `package_name`, File, Edit, View, Window and Help,
// of Predefined items with their default titles and accelerators.
// `app_name` is the name the platform reports for the running application
// (may be empty) and fills the About, Hide and Quit titles. The objects have
// the ids "default-menu" and "default-menu-{n}", and no owner.
std::shared_ptr<MenuNode> default_menu(std::string_view package_name, std::string_view app_name);

}  // namespace lumivex::shell
