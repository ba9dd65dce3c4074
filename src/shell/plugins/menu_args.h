// Reading the menu commands' arguments: the menu objects that a call names
// by {rid, kind} in the caller's table, and the trees of new objects that
// its options describe, each refusal naming the member at fault. What the
// menu plug-in keeps is here too, since reading takes the caller's objects
// and counts the objects made. Main thread only (the menu plug-in's
// handlers).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "shell/plugins/command_args.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/menu_object.h"
#include "shell/plugins/menu_plugin.h"
#include "shell/plugins/menu_tree_bound.h"
#include "shell/plugins/physical_geometry.h"

namespace lumivex::shell {

struct MenuPluginState {
  MenuSetup setup;
  // The page menu shown as the application's menu bar; null while the
  // default menu is.
  std::shared_ptr<MenuNode> app_menu;
  // Page menus shown by one window only, by window label.
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus;
  std::uint64_t made = 0;  // for ids of objects made without one
};

namespace menu_args {

using NodeResult = ArgResult<std::shared_ptr<MenuNode>>;

// Member `member` of `args` as a kind's name.
ArgResult<MenuKind> kind_arg(const CommandArgs& args, std::string_view member = "kind");
// The menu object that members `rid` and `kind` of `args` name.
NodeResult node_at(MenuPluginState& menus, const CommandRequest& request, const CommandArgs& args);
// The object that the call's own `rid` and `kind` name.
NodeResult node_arg(MenuPluginState& menus, const CommandRequest& request);
// The object, refused unless it is of one of `kinds`.
template <class... Kinds>
NodeResult node_of_kinds(MenuPluginState& menus, const CommandRequest& request,
                         std::string_view what, Kinds... kinds) {
  auto node = node_arg(menus, request);
  if (!node) return node;
  if ((((*node)->kind != kinds) && ...)) {
    return tl::unexpected(fmt::format("command `{}` takes {}, not {}", request.command, what,
                                      (*node)->description()));
  }
  return node;
}

// The call's object as a Menu or a Submenu, an object with a text, a Check.
NodeResult container_arg(MenuPluginState& menus, const CommandRequest& request);
NodeResult node_with_text(MenuPluginState& menus, const CommandRequest& request);
NodeResult check_arg(MenuPluginState& menus, const CommandRequest& request);
// The existing objects that item entries {rid, kind} of the call name.
ExistingMenuItem existing_items(MenuPluginState& menus, const CommandRequest& request);

// Sets the accelerator of `node` to `text` (none: no accelerator), refused
// as member `accelerator` of `args` when it does not parse.
ArgResult<void> read_accelerator(MenuNode& node, const CommandArgs& args,
                                 std::optional<std::string> text);
// Member `icon` of `args`: the caller's image of that rid, or null.
ArgResult<std::shared_ptr<Image>> icon_arg(MenuPluginState& menus, const CommandRequest& request,
                                           const CommandArgs& args);
// A new object of `kind` from `options`, with the new objects its items
// describe; `depth` is how deep it nests in the menu being made.
NodeResult make_node(MenuPluginState& menus, const CommandRequest& request, MenuKind kind,
                     const CommandArgs& options, int depth);
// The items that member `items` of `args` lists, for `container` (may be
// null): each an existing object {rid, kind} or the options of a new one
// with its kind {kind, text, ...}. A single object stands for a list of one.
ArgResult<std::vector<std::shared_ptr<MenuNode>>> items_arg(MenuPluginState& menus,
                                                            const CommandRequest& request,
                                                            const CommandArgs& args,
                                                            const MenuNode* container,
                                                            bool required, int depth);

// Member `window` of `args`, the caller's window when absent, refused when
// no such window is shown.
ArgResult<std::string> window_arg(MenuPluginState& menus, const CommandRequest& request,
                                  const CommandArgs& args);
// Member `at` of a popup: where the menu shows, or nothing for the pointer.
ArgResult<std::optional<PhysicalPosition>> popup_position_arg(const CommandRequest& request,
                                                              const CommandArgs& args);

}  // namespace menu_args
}  // namespace lumivex::shell
