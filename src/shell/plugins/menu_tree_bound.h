// The bound on the size of a menu tree: a page's menu holds at most
// MAX_MENU_ITEMS items below its root, counted at every place where one sits
// (an object in two submenus counts twice, as the platform shows it twice),
// so that a page cannot make the platform build a menu of many thousand
// entries. The counts stop a little past the bound, so checking is cheap
// whatever a page sends.
//
// Main thread only, like the menu objects.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugins/menu_object.h"

namespace lumivex::shell {

inline constexpr std::size_t MAX_MENU_ITEMS = 1000;

// "a menu tree holds at most 1000 items"
std::string menu_tree_refusal();

// The items below `root`, at every depth up to MAX_MENU_DEPTH; a count past
// MAX_MENU_ITEMS is not taken further.
std::size_t count_menu_items(const MenuNode& root);

// The object that an item entry {rid, kind} of a call names, or null.
using ExistingMenuItem = std::function<std::shared_ptr<MenuNode>(const nlohmann::json& entry)>;

// The items that member "items" of `options` describes (an array of entries
// or a single one), through every level of new items, with the items below
// each existing object that an entry names; a count past MAX_MENU_ITEMS is
// not taken further. Read from the page's arguments before anything is made.
std::size_t count_described_items(const nlohmann::json& options, const ExistingMenuItem& existing);

}  // namespace lumivex::shell
