/*
 * Records each MenuService call in the fake's public members so that a test can read what would
 * have been shown: installed menus replace earlier ones, changes are counted, and popups are
 * appended in call order.
 */
#include "shell/plugins/menu_service-fake.h"

#include <utility>

namespace lumivex::shell {

bool FakeMenuService::has_window(const std::string& label) { return windows.contains(label); }

void FakeMenuService::show_app_menu(std::shared_ptr<MenuNode> menu) {
  app_menu = std::move(menu);
  window_menus.clear();
}

void FakeMenuService::show_window_menu(const std::string& label, std::shared_ptr<MenuNode> menu) {
  window_menus[label] = std::move(menu);
}

void FakeMenuService::menus_changed() { ++changes; }

tl::expected<void, std::string> FakeMenuService::popup(const std::string& label,
                                                       std::shared_ptr<MenuNode> menu,
                                                       std::optional<PhysicalPosition> at) {
  // has_window is not consulted, so a popup for any label is recorded and reported as shown; this
  // fake never refuses one.
  popups.push_back({label, std::move(menu), at});
  return {};
}

}  // namespace lumivex::shell
