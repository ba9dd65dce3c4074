// Menus that a page builds: a tree of menu objects (a Menu, its Submenus and
// their items) that the page holds by rid and the platform shows as a menu
// bar or a context menu. The default application menu is such a tree too
// (default_menu.h). An object may sit in several menus at once; a menu never
// contains itself. Predefined items carry a platform action.
//
// Main thread only (the menu plug-in's handlers and the platform's menus).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_callbacks.h"
#include "shell/plugin.h"
#include "shell/plugins/accelerator.h"
#include "shell/plugins/image.h"
#include "shell/plugins/resource_table.h"

namespace lumivex::shell {

enum class MenuKind { menu, submenu, item, check, icon, predefined };

// What a predefined item does: the platform's action of its kind.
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

// How deep menus nest at most, and how many objects one walk through a menu
// visits at most: bounds that keep a page from making the shell recurse
// without end (an object may sit in many menus, so a small tree of shared
// objects can stand for a huge one).
inline constexpr int MAX_MENU_DEPTH = 32;
inline constexpr int MAX_MENU_WALK = 100000;

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);
// "a Menu", "an Icon", ...: the kind in a sentence.
std::string_view menu_kind_description(MenuKind kind);

struct MenuNode final : Resource {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator_text;  // as the page wrote it
  std::optional<Accelerator> accelerator;
  bool checked = false;                          // Check
  std::shared_ptr<Image> icon;                   // Icon; may be null
  MenuAction action = MenuAction::separator;     // Predefined
  std::optional<std::uint64_t> handler;          // the page's callback number
  Caller owner;                                  // the page that made the object
  std::vector<std::shared_ptr<MenuNode>> items;  // Menu and Submenu

  std::string_view description() const override;
  bool holds_items() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
  // True when `other` is this object or lies anywhere below it, and when
  // the walk to tell goes deeper than MAX_MENU_DEPTH or visits more than
  // MAX_MENU_WALK objects.
  bool may_reach(const MenuNode& other) const;
  // The first object below this one (depth first, in order) whose id is
  // `id`, searched within the same bounds; null when none is found there.
  std::shared_ptr<MenuNode> find_id(std::string_view id) const;
};

// A predefined item's name as pages write it ("copy", "selectAll") and what
// it is: its action and its default title and accelerator.
struct PredefinedItem {
  std::string_view name;
  MenuAction action;
  std::string_view title;        // "{}" stands for the application's name
  std::string_view accelerator;  // in the page's grammar; empty: none
};

std::optional<PredefinedItem> predefined_item(std::string_view name);
std::optional<PredefinedItem> predefined_item(MenuAction action);

// A copy of `menu` and of every object below it, owned by `owner` (for
// trees whose objects sit in one menu each, such as the default menu).
std::shared_ptr<MenuNode> copy_menu(const MenuNode& menu, const Caller& owner);

// The items of a Menu or Submenu as this platform shows them: Services
// items dropped (there is no services menu here) and no separator first,
// last or doubled.
std::vector<std::shared_ptr<MenuNode>> shown_items(const MenuNode& menu);

// What activating `item` (a click, its accelerator) does on the page's side:
// a Check item flips its state, then an item with a handler calls it with its
// id. Predefined actions are the platform's.
void activate_menu_item(MenuNode& item, PageCallbackService* callbacks);

}  // namespace lumivex::shell
