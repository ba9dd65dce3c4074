// The built-in menu plug-in ("menu"): menus that a page builds from menu
// objects held in its resource table, installed as the application's menu
// bar or one window's, or shown as a context menu. The plug-in keeps what is
// installed; the platform shows it. Made on the main thread; its commands run
// there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/menu_service.h"
#include "shell/plugins/resource_table.h"

namespace lumivex::shell {

struct MenuSetup {
  std::shared_ptr<ResourceTable> resources;
  // The platform's menus on screen. Without it, menus are built but
  // installing and popup are refused.
  std::shared_ptr<MenuService> service;
  // The menu installed while no page has installed one of its own (null:
  // none); pages get copies of it.
  std::shared_ptr<const MenuNode> default_menu;
  // The name the platform reports for the application ("About {}").
  std::string app_name;
};

std::unique_ptr<Plugin> make_menu_plugin(MenuSetup setup);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& menu_commands();

}  // namespace lumivex::shell
