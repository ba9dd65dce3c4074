// An in-memory MenuService for tests of the menu plug-in and of the shell's
// build: it records what would be shown instead of showing it. Single thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/plugins/menu_service.h"

namespace lumivex::shell {

class FakeMenuService final : public MenuService {
 public:
  struct Popup {
    std::string window;
    std::shared_ptr<MenuNode> menu;
    std::optional<PhysicalPosition> at;
  };

  std::set<std::string> windows{"main"};
  std::shared_ptr<MenuNode> app_menu;
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus;
  std::vector<Popup> popups;
  int changes = 0;

  bool has_window(const std::string& label) override;
  // Clears the windows' own menus, which the application's menu replaces.
  void show_app_menu(std::shared_ptr<MenuNode> menu) override;
  void show_window_menu(const std::string& label, std::shared_ptr<MenuNode> menu) override;
  void menus_changed() override;
  tl::expected<void, std::string> popup(const std::string& label, std::shared_ptr<MenuNode> menu,
                                        std::optional<PhysicalPosition> at) override;
};

}  // namespace lumivex::shell
