/*
 * Tests the menu node model without the plugin: kind names, activation of an item, the items a
 * submenu shows, deep copies under a new owner, and the bounded searches may_reach and find_id.
 * Nodes are built directly by the node helper. A fake page callback service records the calls that
 * activation sends to a page, and take() hands them back for checking.
 */
#include "shell/plugins/menu_object.h"

#include <gtest/gtest.h>

#include "shell/page_callbacks-fake.h"

namespace lumivex::shell {
namespace {

// Sets only kind, id and action; every other field keeps its default, so there is no owner and no
// handler.
std::shared_ptr<MenuNode> node(MenuKind kind, std::string id, MenuAction action = {}) {
  auto made = std::make_shared<MenuNode>();
  made->kind = kind;
  made->id = std::move(id);
  made->action = action;
  return made;
}

TEST(MenuObject, KindNamesRoundTrip) {
  for (auto kind : {MenuKind::menu, MenuKind::submenu, MenuKind::item, MenuKind::check,
                    MenuKind::icon, MenuKind::predefined}) {
    // Every kind's name maps back to that kind. Lookup is exact, so 'menuitem' and the empty
    // string are not found.
    EXPECT_EQ(menu_kind_from_name(menu_kind_name(kind)), kind);
  }
  EXPECT_FALSE(menu_kind_from_name("menuitem"));
  EXPECT_FALSE(menu_kind_from_name(""));
}

TEST(MenuObject, ActivationFlipsACheckThenCallsTheHandlerWithTheId) {
  FakePageCallbackService callbacks;
  auto check = node(MenuKind::check, "wrap");
  check->owner = {"main", "main"};
  check->handler = 7;
  // A Check flips its checked flag on each activation. It then calls its handler with the item's
  // id as the value, addressed to the owner's webview.
  activate_menu_item(*check, &callbacks);
  EXPECT_TRUE(check->checked);
  activate_menu_item(*check, &callbacks);
  EXPECT_FALSE(check->checked);
  auto plain = node(MenuKind::item, "no-handler");
  // An item without a handler sends nothing.
  activate_menu_item(*plain, &callbacks);
  activate_menu_item(*check, nullptr);  // no channel: nothing called, state still kept
  EXPECT_TRUE(check->checked);
  std::vector<std::string> calls;
  for (const auto& call : callbacks.take()) {
    calls.push_back(call.registrant.webview + "#" + std::to_string(call.callback) + ":" +
                    call.value.dump());
  }
  // Only the two activations that had both a handler and a callback channel produced calls.
  EXPECT_EQ(calls, (std::vector<std::string>{R"(main#7:"wrap")", R"(main#7:"wrap")"}));
}

TEST(MenuObject, ShownItemsDropServicesAndStraySeparators) {
  auto menu = node(MenuKind::submenu, "app");
  // Once services is dropped, s1 and s2 become adjacent, so one of them goes. The leading s0 and
  // trailing s3 go as well, leaving one separator between about and quit.
  for (auto [id, action] :
       std::initializer_list<std::pair<const char*, MenuAction>>{{"s0", MenuAction::separator},
                                                                 {"about", MenuAction::about},
                                                                 {"s1", MenuAction::separator},
                                                                 {"services", MenuAction::services},
                                                                 {"s2", MenuAction::separator},
                                                                 {"quit", MenuAction::quit},
                                                                 {"s3", MenuAction::separator}}) {
    menu->items.push_back(node(MenuKind::predefined, id, action));
  }
  std::vector<std::string> ids;
  for (const auto& item : shown_items(*menu)) ids.push_back(item->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"about", "s1", "quit"}));
}

TEST(MenuObject, CopiesAreNewObjectsOfTheNewOwner) {
  auto menu = node(MenuKind::menu, "root");
  auto sub = node(MenuKind::submenu, "sub");
  sub->text = "Sub";
  sub->items.push_back(node(MenuKind::predefined, "quit", MenuAction::quit));
  menu->items.push_back(sub);
  // copy_menu rebuilds every node of the tree instead of sharing children, and sets the window and
  // webview of each copy to the new owner.
  auto copy = copy_menu(*menu, {"second", "second"});
  ASSERT_NE(copy, menu);
  EXPECT_EQ(copy->owner.webview, "second");
  ASSERT_EQ(copy->items.size(), 1u);
  EXPECT_NE(copy->items[0], sub);
  EXPECT_EQ(copy->items[0]->text, "Sub");
  EXPECT_EQ(copy->items[0]->owner.window, "second");
  ASSERT_EQ(copy->items[0]->items.size(), 1u);
  EXPECT_EQ(copy->items[0]->items[0]->id, "quit");
  EXPECT_EQ(copy->items[0]->items[0]->action, MenuAction::quit);
  EXPECT_EQ(copy->items[0]->items[0]->owner.window, "second");
  // The original is untouched.
  EXPECT_TRUE(sub->owner.window.empty());
}

TEST(MenuObject, MayReachAndFindIdLookBelow) {
  auto root = node(MenuKind::menu, "root");
  auto sub = node(MenuKind::submenu, "sub");
  auto leaf = node(MenuKind::item, "leaf");
  sub->items.push_back(leaf);
  root->items.push_back(sub);
  // may_reach counts a node as reaching itself, while find_id does not match the node it starts
  // from.
  EXPECT_TRUE(root->may_reach(*leaf));
  EXPECT_TRUE(sub->may_reach(*sub));
  EXPECT_FALSE(leaf->may_reach(*sub));
  EXPECT_EQ(root->find_id("leaf"), leaf);
  EXPECT_EQ(root->find_id("root"), nullptr);
}

TEST(MenuObject, WalksStopAtTheirBounds) {
  // A chain deeper than the bound: the walk cannot tell, so it says yes.
  auto top = node(MenuKind::submenu, "top");
  auto deepest = top;
  // MAX_MENU_DEPTH + 1 submenus under top form a chain one level deeper than the walks go.
  for (int i = 0; i < MAX_MENU_DEPTH + 1; ++i) {
    auto next = node(MenuKind::submenu, "level-" + std::to_string(i));
    deepest->items.push_back(next);
    deepest = next;
  }
  auto stranger = node(MenuKind::item, "stranger");
  // When may_reach is cut off by the bound it answers yes. find_id returns null for an id beyond
  // the bound, but still finds one within it.
  EXPECT_TRUE(top->may_reach(*stranger));
  EXPECT_EQ(top->find_id(deepest->id), nullptr);
  EXPECT_EQ(top->find_id("level-3")->id, "level-3");

  // Shared objects: 30 levels of two paths each stand for 2^30 visits.
  auto wide = node(MenuKind::submenu, "wide");
  auto level = wide;
  // Each level lists the same child twice. The chain stays within the depth bound, but the number
  // of paths through it does not. Both walks must still return, and may_reach again answers yes
  // for a node it never saw.
  for (int i = 0; i < 30; ++i) {
    auto next = node(MenuKind::submenu, "wide-" + std::to_string(i));
    level->items = {next, next};
    level = next;
  }
  EXPECT_TRUE(wide->may_reach(*stranger));
  EXPECT_EQ(wide->find_id("nowhere"), nullptr);
}

}  // namespace
}  // namespace lumivex::shell
