// The application menu as data: submenus of standard items, each with the
// platform action that its kind names. The default menu is made here once,
// portably; each backend renders it with its platform's actions. Pure
// functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumivex::shell {

enum class MenuAction {
  separator,
  about,
  services,
  hide,
  hide_others,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  zoom,
  show_all,  // shows the hidden windows again; no item of the default menu
};

struct MenuItem {
  MenuAction action = MenuAction::separator;
  std::string title;        // empty for separators
  std::string accelerator;  // "Primary+Q", "Primary+Shift+Z"; empty: none
};

enum class SubmenuRole { application, file, edit, view, window, help };

struct Submenu {
  std::string title;
  SubmenuRole role = SubmenuRole::application;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// The default application menu. `package_name` titles the first submenu;
// `app_name` is the name the platform reports for the running application
// (may be empty) and fills the About, Hide and Quit titles.
Menu default_menu(std::string_view package_name, std::string_view app_name);

// The items of `submenu` as a platform without a services menu shows them:
// the Services item dropped, and no separator first, last or doubled.
std::vector<MenuItem> items_without_services(const Submenu& submenu);

}  // namespace lumivex::shell
