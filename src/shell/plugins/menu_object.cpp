/*
 * Implements the menu object helpers: kind names and sentences, lookup of predefined items by name
 * or action, bounded walks over a menu tree, deep copying, the shown form of a menu's items, and
 * activation. The two walks pass one step counter by reference through every recursive call, so a
 * single may_reach or find_id call visits at most MAX_MENU_WALK objects across the whole tree and
 * goes no deeper than MAX_MENU_DEPTH. shown_items and activate_menu_item work on a node as the
 * platform reads and clicks it.
 */
#include "shell/plugins/menu_object.h"

#include <array>

namespace lumivex::shell {
namespace {

// Kind names as pages write them. Both directions of the conversion scan this table, so a kind
// left out here would print as "MenuItem" and never parse back.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> KIND_NAMES = {{
    {MenuKind::menu, "Menu"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::item, "MenuItem"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
    {MenuKind::predefined, "Predefined"},
}};

// Both lookups return the first match, and every name and every action appears once here, so each
// finds a single entry. Titles holding "{}" get the application's name in make_node, and an empty
// accelerator means none.
constexpr std::array<PredefinedItem, 17> PREDEFINED = {{
    {"separator", MenuAction::separator, "", ""},
    {"undo", MenuAction::undo, "Undo", "CmdOrCtrl+Z"},
    {"redo", MenuAction::redo, "Redo", "CmdOrCtrl+Shift+Z"},
    {"cut", MenuAction::cut, "Cut", "CmdOrCtrl+X"},
    {"copy", MenuAction::copy, "Copy", "CmdOrCtrl+C"},
    {"paste", MenuAction::paste, "Paste", "CmdOrCtrl+V"},
    {"selectAll", MenuAction::select_all, "Select All", "CmdOrCtrl+A"},
    {"minimize", MenuAction::minimize, "Minimize", "CmdOrCtrl+M"},
    {"maximize", MenuAction::zoom, "Zoom", ""},
    // The desktop's own full-screen key, as in the default menu.
    {"fullscreen", MenuAction::toggle_full_screen, "Toggle Full Screen", "F11"},
    {"closeWindow", MenuAction::close_window, "Close Window", "CmdOrCtrl+W"},
    {"quit", MenuAction::quit, "Quit {}", "CmdOrCtrl+Q"},
    {"about", MenuAction::about, "About {}", ""},
    {"hide", MenuAction::hide, "Hide {}", "CmdOrCtrl+H"},
    {"hideOthers", MenuAction::hide_others, "Hide Others", "CmdOrCtrl+Alt+H"},
    {"showAll", MenuAction::show_all, "Show All", ""},
    {"services", MenuAction::services, "Services", ""},
}};

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [each, name] : KIND_NAMES) {
    if (each == kind) return name;
  }
  // Reached only for a value outside the six listed kinds.
  return "MenuItem";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [kind, each] : KIND_NAMES) {
    if (each == name) return kind;
  }
  return std::nullopt;
}

std::string_view MenuNode::description() const { return menu_kind_description(kind); }

std::string_view menu_kind_description(MenuKind kind) {
  switch (kind) {
    case MenuKind::menu:
      return "a Menu";
    case MenuKind::submenu:
      return "a Submenu";
    case MenuKind::item:
      return "a MenuItem";
    case MenuKind::check:
      return "a Check";
    case MenuKind::icon:
      return "an Icon";
    case MenuKind::predefined:
      return "a Predefined";
  }
  // Reached only for a value outside the enumeration, since the switch covers all six kinds.
  return "a menu object";
}

namespace {

// Hitting either bound answers true, so callers treat a tree too deep or too large to walk as if
// it contained `other`. `steps` counts each visited object across the whole recursion, not per
// branch.
bool reaches_within(const MenuNode& from, const MenuNode& other, int depth, int& steps) {
  if (&from == &other) return true;
  if (depth >= MAX_MENU_DEPTH || ++steps > MAX_MENU_WALK) return true;
  for (const auto& item : from.items) {
    if (reaches_within(*item, other, depth + 1, steps)) return true;
  }
  return false;
}

// Unlike reaches_within, hitting a bound gives null, meaning not found. Each child costs one step
// before its id is compared, and `from` itself is never compared. Objects at MAX_MENU_DEPTH and
// below are not searched.
std::shared_ptr<MenuNode> find_within(const MenuNode& from, std::string_view wanted, int depth,
                                      int& steps) {
  if (depth >= MAX_MENU_DEPTH) return nullptr;
  for (const auto& item : from.items) {
    if (++steps > MAX_MENU_WALK) return nullptr;
    if (item->id == wanted) return item;
    if (auto below = find_within(*item, wanted, depth + 1, steps)) return below;
  }
  return nullptr;
}

}  // namespace

bool MenuNode::may_reach(const MenuNode& other) const {
  int steps = 0;
  return reaches_within(*this, other, 0, steps);
}

std::shared_ptr<MenuNode> MenuNode::find_id(std::string_view wanted) const {
  int steps = 0;
  return find_within(*this, wanted, 0, steps);
}

std::optional<PredefinedItem> predefined_item(std::string_view name) {
  for (const auto& item : PREDEFINED) {
    if (item.name == name) return item;
  }
  return std::nullopt;
}

std::optional<PredefinedItem> predefined_item(MenuAction action) {
  for (const auto& item : PREDEFINED) {
    if (item.action == action) return item;
  }
  return std::nullopt;
}

// make_shared copies every field, including the vector of shared item pointers. The loop then
// replaces each item with its own copy, so the result shares no MenuNode with `menu`, although
// icons are still shared. The recursion has no depth bound.
std::shared_ptr<MenuNode> copy_menu(const MenuNode& menu, const Caller& owner) {
  auto copy = std::make_shared<MenuNode>(menu);
  copy->owner = owner;
  for (auto& item : copy->items) item = copy_menu(*item, owner);
  return copy;
}

// Example: [sep, Copy, sep, sep, Services, Paste, sep] skips the leading sep, keeps Copy and one
// sep, skips the doubled sep, drops Services, keeps Paste and the last sep, then pops that
// trailing sep, giving [Copy, sep, Paste].
std::vector<std::shared_ptr<MenuNode>> shown_items(const MenuNode& menu) {
  auto is_separator = [](const MenuNode& node) {
    return node.kind == MenuKind::predefined && node.action == MenuAction::separator;
  };
  std::vector<std::shared_ptr<MenuNode>> items;
  for (const auto& item : menu.items) {
    if (item->kind == MenuKind::predefined && item->action == MenuAction::services) continue;
    if (is_separator(*item) && (items.empty() || is_separator(*items.back()))) continue;
    items.push_back(item);
  }
  if (!items.empty() && is_separator(*items.back())) items.pop_back();
  return items;
}

void activate_menu_item(MenuNode& item, PageCallbackService* callbacks) {
  // A Check flips even when it has no handler or no callback service is given. The handler
  // receives the item's id, not its new state.
  if (item.kind == MenuKind::check) item.checked = !item.checked;
  if (item.handler && callbacks != nullptr) callbacks->call(item.owner, *item.handler, item.id);
}

}  // namespace lumivex::shell
