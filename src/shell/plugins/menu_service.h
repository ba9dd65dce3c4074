// The platform's menus on screen, the default menu and page-built menus
// alike: showing a menu as the menu bar of every window or of one window,
// showing one as a context menu, and showing changes to objects already on
// screen. The shell installs the default menu through it while it is built;
// the menu plug-in decides what is installed later; this interface only
// shows it. Made by make_gtk_menu_service (gtk/menu_service-gtk.cpp), faked
// by FakeMenuService.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "shell/plugins/menu_object.h"
#include "shell/plugins/physical_geometry.h"

namespace lumivex::shell {

class MenuService {
 public:
  virtual ~MenuService() = default;
  virtual bool has_window(const std::string& label) = 0;
  // Shows `menu` as the menu bar of every window, and of windows made later.
  virtual void show_app_menu(std::shared_ptr<MenuNode> menu) = 0;
  // Shows `menu` as the menu bar of window `label` only.
  virtual void show_window_menu(const std::string& label, std::shared_ptr<MenuNode> menu) = 0;
  // Some menu object changed: what is on screen shows it from now on.
  virtual void menus_changed() = 0;
  // Shows `menu` as a context menu of window `label`, at `at` (physical
  // pixels from the top-left corner of the window's web view) or, without
  // it, at the pointer. Returns once the menu is shown.
  virtual tl::expected<void, std::string> popup(const std::string& label,
                                                std::shared_ptr<MenuNode> menu,
                                                std::optional<PhysicalPosition> at) = 0;
};

}  // namespace lumivex::shell
