/*
 * Builds the default application menu as a tree: a root menu holding six submenus of predefined
 * items. Each item takes its title from predefined_item, with the application name formatted in,
 * and also takes its accelerator from there. One shared counter numbers the ids in creation order.
 */
#include "shell/plugins/default_menu.h"

#include <initializer_list>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace lumivex::shell {

std::shared_ptr<MenuNode> default_menu(std::string_view package_name, std::string_view app_name) {
  auto root = std::make_shared<MenuNode>();
  root->kind = MenuKind::menu;
  root->id = "default-menu";
  // The counter is shared by every make call, so ids run on across submenus. The first submenu is
  // default-menu-1 and its About item is default-menu-2.
  int part = 0;
  auto make = [&](MenuKind kind, std::string text) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->id = fmt::format("default-menu-{}", ++part);
    node->text = std::move(text);
    return node;
  };
  auto submenu = [&](std::string title, std::initializer_list<MenuAction> actions) {
    auto top = make(MenuKind::submenu, std::move(title));
    for (MenuAction action : actions) {
      // Every action of the default menu is a predefined item's.
      PredefinedItem known = *predefined_item(action);
      // The stored title is used as a runtime format string, and app_name fills its placeholder.
      auto node = make(MenuKind::predefined, fmt::format(fmt::runtime(known.title), app_name));
      node->action = action;
      if (!known.accelerator.empty()) {
        node->accelerator_text = std::string(known.accelerator);
        // When the accelerator text does not parse, the item keeps the display text but gets no
        // key binding.
        if (auto parsed = parse_accelerator(known.accelerator)) node->accelerator = *parsed;
      }
      top->items.push_back(std::move(node));
    }
    root->items.push_back(std::move(top));
  };
  using enum MenuAction;
  submenu(std::string(package_name),
          {about, separator, services, separator, hide, hide_others, separator, quit});
  submenu("File", {close_window});
  submenu("Edit", {undo, redo, separator, cut, copy, paste, select_all});
  submenu("View", {toggle_full_screen});
  submenu("Window", {minimize, zoom, separator, close_window});
  // The Help submenu is added with no items.
  submenu("Help", {});
  return root;
}

}  // namespace lumivex::shell
