/*
 * Tests default_menu, which builds a MenuNode tree from two strings, and shown_items, which
 * filters the items of one submenu. The first string titles the first submenu; the second fills
 * the About, Hide and Quit items. The titles helper flattens one level into text, writing
 * predefined separators as "-", so each check compares a whole submenu with one vector. The tests
 * pin the six submenus and their order, the actions and shortcuts of chosen items, where the name
 * is inserted, the scheme of ids and lookup by id, and the dropping of the Services entry together
 * with one separator.
 */
#include "shell/plugins/default_menu.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

using Titles = std::vector<std::string>;

Titles titles(const std::vector<std::shared_ptr<MenuNode>>& items) {
  Titles out;
  for (const auto& item : items) {
    // A separator is recognised by kind and action together; any other node, predefined or not,
    // contributes its text.
    bool separator = item->kind == MenuKind::predefined && item->action == MenuAction::separator;
    out.push_back(separator ? "-" : item->text);
  }
  return out;
}

TEST(DefaultMenu, HasSixSubmenusInOrder) {
  auto menu = default_menu("Lumivex", "Lumivex");
  ASSERT_EQ(menu->kind, MenuKind::menu);
  ASSERT_EQ(menu->items.size(), 6u);
  for (const auto& submenu : menu->items) EXPECT_EQ(submenu->kind, MenuKind::submenu);
  // The first title comes from the first argument; the others are fixed.
  EXPECT_EQ(titles(menu->items), (Titles{"Lumivex", "File", "Edit", "View", "Window", "Help"}));
  // Services sits between two separators; shown_items drops it in the last test.
  EXPECT_EQ(titles(menu->items[0]->items),
            (Titles{"About Lumivex", "-", "Services", "-", "Hide Lumivex", "Hide Others", "-",
                    "Quit Lumivex"}));
  EXPECT_EQ(titles(menu->items[1]->items), (Titles{"Close Window"}));
  EXPECT_EQ(titles(menu->items[2]->items),
            (Titles{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(titles(menu->items[3]->items), (Titles{"Toggle Full Screen"}));
  EXPECT_EQ(titles(menu->items[4]->items), (Titles{"Minimize", "Zoom", "-", "Close Window"}));
  // The Help submenu is built with no items.
  EXPECT_TRUE(menu->items[5]->items.empty());
}

TEST(DefaultMenu, ItemsArePredefinedWithTheirActionsAndShortcuts) {
  auto menu = default_menu("Lumivex", "Lumivex");
  // Quit is the last of the first submenu's eight items.
  const MenuNode& quit = *menu->items[0]->items.back();
  EXPECT_EQ(quit.kind, MenuKind::predefined);
  EXPECT_EQ(quit.action, MenuAction::quit);
  EXPECT_EQ(quit.accelerator_text, "CmdOrCtrl+Q");
  // The accelerator is optional; Quit has a parsed one with control set, alongside its text
  // "CmdOrCtrl+Q".
  ASSERT_TRUE(quit.accelerator);
  EXPECT_TRUE(quit.accelerator->control);
  const MenuNode& close = *menu->items[1]->items[0];
  EXPECT_EQ(close.action, MenuAction::close_window);
  EXPECT_EQ(close.accelerator_text, "CmdOrCtrl+W");
  const MenuNode& edit = *menu->items[2];
  EXPECT_EQ(edit.items[0]->action, MenuAction::undo);
  EXPECT_EQ(edit.items[0]->accelerator_text, "CmdOrCtrl+Z");
  // Redo, at index 1, carries shift on top of the common modifier.
  EXPECT_TRUE(edit.items[1]->accelerator->shift);
  // Index 6 counts the separator at index 2: Undo, Redo, -, Cut, Copy, Paste, Select All.
  EXPECT_EQ(edit.items[6]->action, MenuAction::select_all);
  EXPECT_EQ(menu->items[0]->items[0]->action, MenuAction::about);
  // The desktop's own full-screen key; Zoom has none.
  EXPECT_EQ(menu->items[3]->items[0]->accelerator->keysym, "F11");
  // Index 1 of the Window submenu is Zoom.
  EXPECT_FALSE(menu->items[4]->items[1]->accelerator);
}

TEST(DefaultMenu, ApplicationNameFillsAboutHideAndQuit) {
  auto named = default_menu("Lumivex", "Other Name");
  EXPECT_EQ(named->items[0]->text, "Lumivex");
  EXPECT_EQ(named->items[0]->items[0]->text, "About Other Name");
  EXPECT_EQ(named->items[0]->items[4]->text, "Hide Other Name");
  EXPECT_EQ(named->items[0]->items[7]->text, "Quit Other Name");
  // An empty name is inserted as it is, leaving a trailing space after "About" and "Quit".
  auto unnamed = default_menu("Lumivex", "");
  EXPECT_EQ(unnamed->items[0]->items[0]->text, "About ");
  EXPECT_EQ(unnamed->items[0]->items[7]->text, "Quit ");
}

TEST(DefaultMenu, EveryPartHasAnIdOfItsOwnAndNoOwner) {
  auto menu = default_menu("Lumivex", "Lumivex");
  // Ids are numbered depth first: the root is "default-menu", the first submenu is -1, and its
  // first item is -2. Its eight items take 2 to 9, so File becomes -10.
  EXPECT_EQ(menu->id, "default-menu");
  EXPECT_EQ(menu->items[0]->id, "default-menu-1");
  EXPECT_EQ(menu->items[0]->items[0]->id, "default-menu-2");
  EXPECT_EQ(menu->items[1]->id, "default-menu-10");
  // find_id searches the whole tree and returns the same shared node, not a copy.
  EXPECT_EQ(menu->find_id(menu->items[4]->items[1]->id), menu->items[4]->items[1]);
  // Items are built with an empty owner window.
  EXPECT_TRUE(menu->items[2]->items[0]->owner.window.empty());
}

TEST(DefaultMenu, WithoutAServicesMenuTheItemAndItsDoubledSeparatorGo) {
  auto menu = default_menu("Lumivex", "Lumivex");
  // Of the two separators around Services, one goes with it, so About is followed by a single
  // separator.
  EXPECT_EQ(titles(shown_items(*menu->items[0])),
            (Titles{"About Lumivex", "-", "Hide Lumivex", "Hide Others", "-", "Quit Lumivex"}));
  // Other submenus are unchanged.
  EXPECT_EQ(shown_items(*menu->items[2]).size(), menu->items[2]->items.size());
}

}  // namespace
}  // namespace lumivex::shell
