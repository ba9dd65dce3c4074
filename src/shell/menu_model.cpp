/*
 * Builds the default application menu as plain data, and derives the item list that a platform
 * without a services menu shows. default_menu() fills six submenus in a fixed order using two
 * local helpers. items_without_services() then filters the items of one submenu it is given. No
 * state lives between calls.
 */
#include "shell/menu_model.h"

#include <fmt/format.h>

namespace lumivex::shell {
namespace {

MenuItem item(MenuAction action, std::string title, std::string accelerator = {}) {
  return {action, std::move(title), std::move(accelerator)};
}

// A value-initialised MenuItem is a separator: its action defaults to MenuAction::separator and
// its title and accelerator are empty.
MenuItem separator() { return {}; }

}  // namespace

Menu default_menu(std::string_view package_name, std::string_view app_name) {
  Menu menu;
  // The package name titles this submenu while app_name fills its item titles; an empty app_name
  // leaves "About ", "Hide " and "Quit " with a trailing space.
  menu.submenus.push_back(
      {std::string(package_name),
       SubmenuRole::application,
       {
           item(MenuAction::about, fmt::format("About {}", app_name)),
           separator(),
           item(MenuAction::services, "Services"),
           separator(),
           item(MenuAction::hide, fmt::format("Hide {}", app_name), "Primary+H"),
           item(MenuAction::hide_others, "Hide Others", "Primary+Alt+H"),
           separator(),
           item(MenuAction::quit, fmt::format("Quit {}", app_name), "Primary+Q"),
       }});
  menu.submenus.push_back(
      {"File", SubmenuRole::file, {item(MenuAction::close_window, "Close Window", "Primary+W")}});
  menu.submenus.push_back({"Edit",
                           SubmenuRole::edit,
                           {
                               item(MenuAction::undo, "Undo", "Primary+Z"),
                               item(MenuAction::redo, "Redo", "Primary+Shift+Z"),
                               separator(),
                               item(MenuAction::cut, "Cut", "Primary+X"),
                               item(MenuAction::copy, "Copy", "Primary+C"),
                               item(MenuAction::paste, "Paste", "Primary+V"),
                               item(MenuAction::select_all, "Select All", "Primary+A"),
                           }});
  menu.submenus.push_back(
      {"View",
       SubmenuRole::view,
       {item(MenuAction::toggle_full_screen, "Toggle Full Screen", "Primary+Control+F")}});
  menu.submenus.push_back({"Window",
                           SubmenuRole::window,
                           {
                               item(MenuAction::minimize, "Minimize", "Primary+M"),
                               item(MenuAction::zoom, "Zoom"),
                               separator(),
                               item(MenuAction::close_window, "Close Window", "Primary+W"),
                           }});
  menu.submenus.push_back({"Help", SubmenuRole::help, {}});
  return menu;
}

// A separator is kept only after a kept non-separator item, which drops leading and doubled ones.
// Example: about, sep, services, sep, hide, hide_others, sep, quit becomes about, sep, hide,
// hide_others, sep, quit, because once Services is dropped the second separator follows a kept
// separator.
std::vector<MenuItem> items_without_services(const Submenu& submenu) {
  std::vector<MenuItem> items;
  for (const MenuItem& item : submenu.items) {
    if (item.action == MenuAction::services) continue;
    bool separator = item.action == MenuAction::separator;
    if (separator && (items.empty() || items.back().action == MenuAction::separator)) continue;
    items.push_back(item);
  }
  // A trailing separator survives the loop, so it is removed here; a submenu of only separators
  // yields an empty vector.
  if (!items.empty() && items.back().action == MenuAction::separator) items.pop_back();
  return items;
}

}  // namespace lumivex::shell
