/*
 * Counts the items of a menu tree, either built (count_below walks each node's children) or
 * described in a page's JSON arguments (count_described, which hands entries naming an existing
 * object to count_below). Both add to one shared running count and stop extending it once it
 * reaches kStop.
 */
#include "shell/plugins/menu_tree_bound.h"

#include <fmt/format.h>

namespace lumivex::shell {
namespace {

// Counting stops once a count passes the bound.
constexpr std::size_t kStop = MAX_MENU_ITEMS + 1;

void count_below(const MenuNode& node, int depth, std::size_t& count) {
  // The root is depth 0, and a node's children are counted only while its depth is below
  // MAX_MENU_DEPTH, so at most MAX_MENU_DEPTH levels below the root are counted.
  if (depth >= MAX_MENU_DEPTH) return;
  for (const auto& item : node.items) {
    if (++count >= kStop) return;
    count_below(*item, depth + 1, count);
    // Checked again after the recursion, so a subtree that pushed the count to kStop ends the walk
    // at this level too.
    if (count >= kStop) return;
  }
}

void count_described(const nlohmann::json& options, const ExistingMenuItem& existing, int depth,
                     std::size_t& count) {
  if (depth > MAX_MENU_DEPTH || !options.is_object()) return;
  auto items = options.find("items");
  if (items == options.end()) return;
  auto count_entry = [&](const nlohmann::json& entry) {
    // Every entry counts as one item, even one that is not an object; only object entries are
    // looked into, one with "rid" through the existing object's tree and any other as a nested
    // description.
    ++count;
    if (!entry.is_object()) return;
    if (entry.contains("rid")) {
      if (auto node = existing(entry)) count_below(*node, depth + 1, count);
    } else {
      count_described(entry, existing, depth + 1, count);
    }
  };
  // A single object in place of an array is one entry.
  if (items->is_object()) {
    count_entry(*items);
    return;
  }
  if (!items->is_array()) return;
  for (const auto& entry : *items) {
    if (count >= kStop) return;
    count_entry(entry);
  }
}

}  // namespace

std::string menu_tree_refusal() {
  return fmt::format("a menu tree holds at most {} items", MAX_MENU_ITEMS);
}

std::size_t count_menu_items(const MenuNode& root) {
  std::size_t count = 0;
  count_below(root, 0, count);
  return count;
}

std::size_t count_described_items(const nlohmann::json& options, const ExistingMenuItem& existing) {
  std::size_t count = 0;
  count_described(options, existing, 0, count);
  return count;
}

}  // namespace lumivex::shell
