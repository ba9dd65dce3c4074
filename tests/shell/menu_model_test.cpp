/*
 * Checks default_menu's fixed layout of six submenus and the actions and accelerators its items
 * carry. Its first argument names the first submenu, while the second fills the About, Hide and
 * Quit titles. It also checks how items_without_services drops the Services item together with any
 * separator that would then be doubled or sit at either end of the list.
 */
#include "shell/menu_model.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// Flattens a submenu to its item titles, with each separator shown as "-", so whole layouts
// compare as one vector.
std::vector<std::string> titles(const Submenu& submenu) {
  std::vector<std::string> out;
  for (const auto& item : submenu.items) {
    out.push_back(item.action == MenuAction::separator ? "-" : item.title);
  }
  return out;
}

TEST(DefaultMenu, HasSixSubmenusInOrder) {
  Menu menu = default_menu("Lumivex", "Lumivex");
  ASSERT_EQ(menu.submenus.size(), 6u);
  std::vector<std::string> names;
  for (const auto& submenu : menu.submenus) names.push_back(submenu.title);
  EXPECT_EQ(names, (std::vector<std::string>{"Lumivex", "File", "Edit", "View", "Window", "Help"}));
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(menu.submenus[0]), (V{"About Lumivex", "-", "Services", "-", "Hide Lumivex",
                                         "Hide Others", "-", "Quit Lumivex"}));
  EXPECT_EQ(titles(menu.submenus[1]), (V{"Close Window"}));
  EXPECT_EQ(titles(menu.submenus[2]),
            (V{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(titles(menu.submenus[3]), (V{"Toggle Full Screen"}));
  EXPECT_EQ(titles(menu.submenus[4]), (V{"Minimize", "Zoom", "-", "Close Window"}));
  // The Help submenu is built with no items; its role, like the Window submenu's, is checked apart
  // from the titles.
  EXPECT_TRUE(menu.submenus[5].items.empty());
  EXPECT_EQ(menu.submenus[4].role, SubmenuRole::window);
  EXPECT_EQ(menu.submenus[5].role, SubmenuRole::help);
}

TEST(DefaultMenu, ItemsCarryTheirActionsAndShortcuts) {
  Menu menu = default_menu("Lumivex", "Lumivex");
  // back() is the last application item, Quit; accelerators are kept as text such as "Primary+Q".
  const MenuItem& quit = menu.submenus[0].items.back();
  EXPECT_EQ(quit.action, MenuAction::quit);
  EXPECT_EQ(quit.accelerator, "Primary+Q");
  const MenuItem& close = menu.submenus[1].items[0];
  EXPECT_EQ(close.action, MenuAction::close_window);
  EXPECT_EQ(close.accelerator, "Primary+W");
  // Index 6 is Select All, the last Edit item, because the separator after Redo counts as an item.
  EXPECT_EQ(menu.submenus[2].items[6].action, MenuAction::select_all);
  EXPECT_EQ(menu.submenus[0].items[0].action, MenuAction::about);
}

TEST(DefaultMenu, ApplicationNameFillsAboutHideAndQuit) {
  Menu named = default_menu("Lumivex", "Other Name");
  EXPECT_EQ(named.submenus[0].title, "Lumivex");
  EXPECT_EQ(named.submenus[0].items[0].title, "About Other Name");
  EXPECT_EQ(named.submenus[0].items[4].title, "Hide Other Name");
  EXPECT_EQ(named.submenus[0].items[7].title, "Quit Other Name");
  // An empty name is put in as it stands, so the titles keep their trailing space: "About " and
  // "Quit ".
  Menu unnamed = default_menu("Lumivex", "");
  EXPECT_EQ(unnamed.submenus[0].items[0].title, "About ");
  EXPECT_EQ(unnamed.submenus[0].items[7].title, "Quit ");
}

TEST(DefaultMenu, WithoutAServicesMenuTheItemAndItsDoubledSeparatorGo) {
  Menu menu = default_menu("Lumivex", "Lumivex");
  // items_without_services returns only an item list, so a new Submenu is built around it to reuse
  // titles().
  Submenu shown{"Lumivex", SubmenuRole::application, items_without_services(menu.submenus[0])};
  EXPECT_EQ(titles(shown), (std::vector<std::string>{"About Lumivex", "-", "Hide Lumivex",
                                                     "Hide Others", "-", "Quit Lumivex"}));
  // Other submenus are unchanged.
  EXPECT_EQ(items_without_services(menu.submenus[2]).size(), menu.submenus[2].items.size());
  // No separator first or last.
  Submenu edges{"x",
                SubmenuRole::help,
                {MenuItem{},
                 {MenuAction::services, "Services", ""},
                 MenuItem{},
                 {MenuAction::quit, "Quit", ""},
                 MenuItem{}}};
  // Separators sit first, on both sides of Services and last; after Services goes, two would be
  // adjacent and two at the edges, and all three go, leaving only Quit.
  Submenu edges_shown{"x", SubmenuRole::help, items_without_services(edges)};
  EXPECT_EQ(titles(edges_shown), (std::vector<std::string>{"Quit"}));
}

}  // namespace
}  // namespace lumivex::shell
