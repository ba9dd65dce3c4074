// A menu platform for tests of the menu plug-in: it records what would be
// shown instead of showing it. Single thread.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "shell/plugins/menu_service.h"

namespace lumivex::shell {

class FakeMenuPlatform final : public MenuPlatform {
 public:
  bool has_window(const std::string& label) override { return windows.contains(label); }
  void show_app_menu(std::shared_ptr<MenuNode> menu) override {
    app_menu = std::move(menu);
    window_menus.clear();
  }
  void show_window_menu(const std::string& label, std::shared_ptr<MenuNode> menu) override {
    window_menus[label] = std::move(menu);
  }
  void menus_changed() override { ++changes; }
  tl::expected<void, std::string> popup(const std::string& label, std::shared_ptr<MenuNode> menu,
                                        std::optional<PhysicalPosition> at) override {
    popups.push_back({label, std::move(menu), at});
    return {};
  }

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
};

}  // namespace lumivex::shell
