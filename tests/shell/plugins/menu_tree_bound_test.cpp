/*
 * Checks the two item counters behind the menu tree bound: count_menu_items walks built MenuNode
 * trees, and count_described_items walks JSON menu options, resolving `rid` entries through a
 * lookup. Both count each place an item sits, so a shared node counts once per place, and both
 * stop at MAX_MENU_ITEMS + 1 once the bound is passed.
 */
#include "shell/plugins/menu_tree_bound.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

using nlohmann::json;

std::shared_ptr<MenuNode> node_with(std::size_t items) {
  auto node = std::make_shared<MenuNode>();
  node->kind = MenuKind::submenu;
  for (std::size_t i = 0; i < items; ++i) node->items.push_back(std::make_shared<MenuNode>());
  return node;
}

TEST(MenuTreeBound, CountsEveryPlaceAnItemSitsAndStopsPastTheBound) {
  auto shared = node_with(10);
  auto root = node_with(0);
  root->kind = MenuKind::menu;
  // The root's three items plus ten under each of the two places `shared` sits give 3 + 10 + 10 =
  // 23.
  root->items = {shared, shared, node_with(0)};
  EXPECT_EQ(count_menu_items(*root), 23u);
  EXPECT_EQ(count_menu_items(*node_with(0)), 0u);
  // A tree of shared objects that stands for millions of items.
  auto wide = node_with(0);
  // Six levels of twenty places each describe 20^6 = 64,000,000 items, so the count must stop
  // early at the bound instead of walking them all.
  for (int level = 0; level < 6; ++level) {
    auto above = std::make_shared<MenuNode>();
    above->kind = MenuKind::submenu;
    above->items.assign(20, wide);
    wide = above;
  }
  EXPECT_EQ(count_menu_items(*wide), MAX_MENU_ITEMS + 1);
  EXPECT_EQ(menu_tree_refusal(), "a menu tree holds at most 1000 items");
}

TEST(MenuTreeBound, CountsWhatTheArgumentsDescribe) {
  auto existing = node_with(7);
  ExistingMenuItem lookup = [&](const json& entry) {
    // Only rid 1 resolves, to a node of seven items; any other rid looks up nothing.
    return entry["rid"] == 1 ? existing : nullptr;
  };
  json item = {{"kind", "MenuItem"}, {"text", "a"}};
  json nested = {{"kind", "Submenu"}, {"items", json::array({item, item})}};
  json big = json::array();
  for (int i = 0; i < 5000; ++i) big.push_back(item);
  struct Case {
    json options;
    std::size_t expected;
  };
  // Worked counts: item then nested is 1 + (1 + 2) = 4; the rid 1 entry is 1 + 7 = 8, and the
  // unresolved rid 2 entry adds 1, giving 9; a lone object under `items` counts as one, a string
  // counts nothing.
  const Case cases[] = {
      {json::object(), 0},
      {{{"items", json::array()}}, 0},
      {{{"items", item}}, 1},
      {{{"items", json::array({item, nested})}}, 4},
      {{{"items", json::array({{{"rid", 1}, {"kind", "Submenu"}}, {{"rid", 2}}})}}, 9},
      // Entries of the wrong type count as one; they are refused when read.
      {{{"items", json::array({1, "x"})}}, 2},
      {{{"items", "x"}}, 0},
      {{{"items", big}}, MAX_MENU_ITEMS + 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_described_items(c.options, lookup), c.expected) << c.options.dump();
  }
}

}  // namespace
}  // namespace lumivex::shell
