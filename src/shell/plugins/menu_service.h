// The platform side of page-built menus: showing a menu as the menu bar of
// every window or of one window, showing one as a context menu, and showing
// changes to objects already on screen. The menu plug-in decides what is
// installed; this interface only shows it (here menu_service-gtk.cpp; a fake
// beside it for tests).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "shell/plugins/menu_object.h"

namespace lumivex::shell {

// A point in physical pixels, relative to the top-left corner of a window's
// web view.
struct MenuPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

class MenuPlatform {
 public:
  virtual ~MenuPlatform() = default;
  virtual bool has_window(const std::string& label) = 0;
  // Shows `menu` as the menu bar of every window, and of windows made later.
  virtual void show_app_menu(std::shared_ptr<MenuNode> menu) = 0;
  // Shows `menu` as the menu bar of window `label` only.
  virtual void show_window_menu(const std::string& label, std::shared_ptr<MenuNode> menu) = 0;
  // Some menu object changed: what is on screen shows it from now on.
  virtual void menus_changed() = 0;
  // Shows `menu` as a context menu of window `label`, at `at` or, without
  // it, at the pointer. Returns once the menu is shown.
  virtual tl::expected<void, std::string> popup(const std::string& label,
                                                std::shared_ptr<MenuNode> menu,
                                                std::optional<MenuPoint> at) = 0;
};

}  // namespace lumivex::shell
