/*
 * Reads and validates menu command arguments and builds MenuNode trees from them. node_at resolves
 * a rid in the caller's resource table and checks its kind against the declared one. make_node
 * reads an options object through a chain of readers, and items_arg calls node_at or make_node for
 * each entry, carrying a depth count. Every reader returns ArgResult, so the first refusal ends
 * the chain and its message names the member path.
 */
#include "shell/plugins/menu_args.h"

#include <utility>

#include "shell/plugins/listener_args.h"

namespace lumivex::shell::menu_args {
namespace {

std::string kind_list() { return "one of Menu, Submenu, MenuItem, Check, Icon, Predefined"; }

}  // namespace

// An unknown kind name is refused with the list of every accepted kind.
ArgResult<MenuKind> kind_arg(const CommandArgs& args, std::string_view member) {
  return args.string(member).and_then([&](const std::string& name) -> ArgResult<MenuKind> {
    auto kind = menu_kind_from_name(name);
    if (!kind) return tl::unexpected(args.invalid(member, kind_list()));
    return *kind;
  });
}

NodeResult node_at(MenuPluginState& menus, const CommandRequest& request, const CommandArgs& args) {
  // The kind works as a declared type: a rid that names a node of another kind is refused with
  // both descriptions, even though the lookup succeeded.
  return all_of(args.integer("rid", 1, MAX_RID), kind_arg(args))
      .and_then([&](auto read) -> NodeResult {
        auto [rid, kind] = read;
        auto node = menus.setup.resources->find_as<MenuNode>(
            request.caller.webview, static_cast<Rid>(rid), "a menu object");
        if (node && (*node)->kind != kind) {
          return tl::unexpected(fmt::format("resource id {} is {}, not {}", rid,
                                            (*node)->description(), menu_kind_description(kind)));
        }
        // A failed lookup is returned with find_as's own reason.
        return node;
      });
}

NodeResult node_arg(MenuPluginState& menus, const CommandRequest& request) {
  return node_at(menus, request, CommandArgs(request.command, request.args));
}

ExistingMenuItem existing_items(MenuPluginState& menus, const CommandRequest& request) {
  // The returned function holds references to menus and request, so it may only be called while
  // both still exist. An entry that does not resolve gives null, and its reason is dropped.
  return [&menus, &request](const nlohmann::json& entry) -> std::shared_ptr<MenuNode> {
    auto node = node_at(menus, request, CommandArgs(request.command, entry));
    return node ? *node : nullptr;
  };
}

ArgResult<void> read_accelerator(MenuNode& node, const CommandArgs& args,
                                 std::optional<std::string> text) {
  // No text clears both the shown accelerator text and the parsed accelerator, so passing none
  // removes an existing shortcut.
  if (!text) {
    node.accelerator_text.reset();
    node.accelerator.reset();
    return {};
  }
  auto parsed = parse_accelerator(*text);
  // On a parse failure the node is left as it was, since its fields are set only after parsing
  // succeeds.
  if (!parsed) return tl::unexpected(args.refused("accelerator", parsed.error()));
  node.accelerator_text = std::move(text);
  node.accelerator = std::move(*parsed);
  return {};
}

ArgResult<std::shared_ptr<Image>> icon_arg(MenuPluginState& menus, const CommandRequest& request,
                                           const CommandArgs& args) {
  return args.optional_integer("icon", 1, MAX_RID)
      .and_then([&](std::optional<std::int64_t> rid) -> ArgResult<std::shared_ptr<Image>> {
        // A missing icon member gives an empty pointer, not a refusal.
        if (!rid) return std::shared_ptr<Image>();
        // The lookup's reason is rewrapped so that the refusal names the icon member.
        return menus.setup.resources
            ->find_as<Image>(request.caller.webview, static_cast<Rid>(*rid), "an image")
            .map_error([&](const std::string& why) { return args.refused("icon", why); });
      });
}

ArgResult<std::vector<std::shared_ptr<MenuNode>>> items_arg(MenuPluginState& menus,
                                                            const CommandRequest& request,
                                                            const CommandArgs& args,
                                                            const MenuNode* container,
                                                            bool required, int depth) {
  std::vector<std::shared_ptr<MenuNode>> items;
  const nlohmann::json* list = args.find("items");
  // Missing items are refused only when required; otherwise the result is an empty list.
  if (list == nullptr) {
    if (required) {
      return tl::unexpected(args.refused("items", "missing, expected an array of menu items"));
    }
    return items;
  }
  nlohmann::json single;
  bool one = list->is_object();
  // A single object is accepted as a one-element list, and its refusals then use the member's own
  // path with no index.
  if (one) {
    single = nlohmann::json::array({*list});
    list = &single;
  }
  if (!list->is_array()) {
    return tl::unexpected(args.invalid("items", "an array of menu items"));
  }
  std::string base = args.member_path("items");
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::string path = one ? base : fmt::format("{}[{}]", base, i);
    auto refuse = [&](std::string_view why) {
      return tl::unexpected(
          fmt::format("invalid args `{}` for command `{}`: {}", path, request.command, why));
    };
    if (!(*list)[i].is_object()) return refuse("expected a menu item object");
    CommandArgs item(request.command, (*list)[i], path);
    auto node = kind_arg(item).and_then([&](MenuKind kind) -> NodeResult {
      if (kind == MenuKind::menu) return refuse("a Menu cannot be an item; use a Submenu");
      // An entry with a rid refers to an existing node instead of making a new one, so it does not
      // count against the depth.
      if (item.find("rid") != nullptr) return node_at(menus, request, item);
      // Depth rises by one for each nested make_node; at MAX_MENU_DEPTH, any further new item is
      // refused.
      if (depth >= MAX_MENU_DEPTH) {
        return refuse(fmt::format("menus nest at most {} deep", MAX_MENU_DEPTH));
      }
      return make_node(menus, request, kind, item, depth + 1);
    });
    if (!node) return tl::unexpected(node.error());
    // This runs only when a container is given; referenced nodes are checked here as well as new
    // ones.
    if (container != nullptr && (*node)->may_reach(*container)) {
      return refuse(
          fmt::format("a menu cannot contain itself, nor nest more than {} deep", MAX_MENU_DEPTH));
    }
    items.push_back(std::move(*node));
  }
  return items;
}

NodeResult make_node(MenuPluginState& menus, const CommandRequest& request, MenuKind kind,
                     const CommandArgs& options, int depth) {
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  node->owner = request.caller;
  std::optional<PredefinedItem> predefined;

  auto read_id = [&] {
    return options.optional_string("id").map([&](std::optional<std::string> id) {
      // Without an id, the node takes "menu-" followed by the shared counter after it is
      // incremented, so each generated id differs from the ones before it.
      node->id = id.value_or(fmt::format("menu-{}", ++menus.made));
    });
  };
  // This must run before read_text and read_accelerator_option, which fall back to the predefined
  // item's title and accelerator.
  auto read_predefined = [&]() -> ArgResult<void> {
    if (kind != MenuKind::predefined) return {};
    return options.string("item").and_then([&](const std::string& name) -> ArgResult<void> {
      predefined = predefined_item(name);
      if (!predefined) {
        return tl::unexpected(options.invalid(
            "item",
            "one of separator, undo, redo, cut, copy, paste, selectAll, minimize, "
            "maximize, fullscreen, closeWindow, quit, about, hide, hideOthers, showAll, "
            "services"));
      }
      node->action = predefined->action;
      return {};
    });
  };
  auto read_text = [&]() -> ArgResult<void> {
    if (kind == MenuKind::menu) return {};
    // Text is required for every kind except Predefined, where it is optional.
    bool needs_text = kind != MenuKind::predefined;
    auto text = needs_text ? options.string("text").map([](std::string t) {
      return std::optional<std::string>(std::move(t));
    })
                           : options.optional_string("text");
    return all_of(std::move(text), options.optional_boolean("enabled")).map([&](auto read) {
      auto& [text, enabled] = read;
      if (text) {
        node->text = std::move(*text);
      } else if (predefined) {
        // The predefined title is a runtime format string that receives the app name.
        node->text = fmt::format(fmt::runtime(predefined->title), menus.setup.app_name);
      }
      node->enabled = enabled.value_or(true);
    });
  };
  auto read_accelerator_option = [&]() -> ArgResult<void> {
    // Nodes that hold items take no accelerator.
    if (node->holds_items()) return {};
    return options.optional_string("accelerator")
        .and_then([&](std::optional<std::string> accelerator) {
          // An explicit accelerator wins over the predefined one, and an empty predefined
          // accelerator means none.
          if (!accelerator && predefined && !predefined->accelerator.empty()) {
            accelerator = std::string(predefined->accelerator);
          }
          return read_accelerator(*node, options, std::move(accelerator));
        });
  };
  auto read_checked = [&]() -> ArgResult<void> {
    if (kind != MenuKind::check) return {};
    return options.optional_boolean("checked").map(
        [&](std::optional<bool> checked) { node->checked = checked.value_or(false); });
  };
  auto read_icon = [&]() -> ArgResult<void> {
    if (kind != MenuKind::icon) return {};
    return icon_arg(menus, request, options).map([&](std::shared_ptr<Image> icon) {
      node->icon = std::move(icon);
    });
  };
  auto read_handler = [&]() -> ArgResult<void> {
    bool clickable = kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon;
    // Only clickable kinds read a handler, and only when the member is present; the other kinds
    // ignore the member.
    if (!clickable || options.find("handler") == nullptr) return {};
    return read_callback_number(options, "handler").map([&](auto handler) {
      node->handler = handler;
    });
  };
  auto read_items = [&]() -> ArgResult<void> {
    if (!node->holds_items()) return {};
    // The node itself is passed as the container so that its items are checked against it; items
    // are optional here.
    return items_arg(menus, request, options, node.get(), false, depth)
        .map([&](std::vector<std::shared_ptr<MenuNode>> items) { node->items = std::move(items); });
  };

  // The readers run in this order, and the first refusal skips the rest.
  return options.check_object()
      .and_then(read_id)
      .and_then(read_predefined)
      .and_then(read_text)
      .and_then(read_accelerator_option)
      .and_then(read_checked)
      .and_then(read_icon)
      .and_then(read_handler)
      .and_then(read_items)
      .map([&] { return node; });
}

NodeResult container_arg(MenuPluginState& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a Menu or a Submenu", MenuKind::menu, MenuKind::submenu);
}

NodeResult node_with_text(MenuPluginState& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a menu object with a text", MenuKind::submenu,
                       MenuKind::item, MenuKind::check, MenuKind::icon, MenuKind::predefined);
}

NodeResult check_arg(MenuPluginState& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a Check", MenuKind::check);
}

ArgResult<std::string> window_arg(MenuPluginState& menus, const CommandRequest& request,
                                  const CommandArgs& args) {
  return args.optional_string("window").and_then(
      [&](std::optional<std::string> window) -> ArgResult<std::string> {
        // Without a window member, the caller's window is used; either way, the label must be a
        // window the service has.
        std::string label = window.value_or(request.caller.window);
        if (!menus.setup.service->has_window(label)) {
          return tl::unexpected(fmt::format("window `{}` not found", label));
        }
        return label;
      });
}

ArgResult<std::optional<PhysicalPosition>> popup_position_arg(const CommandRequest& request,
                                                              const CommandArgs& args) {
  const nlohmann::json* point = args.find("at");
  // A missing at member means no position, not a refusal.
  if (point == nullptr) return std::optional<PhysicalPosition>();
  if (!point->is_object()) return tl::unexpected(args.invalid("at", "an object {x, y}"));
  // Refusals from this nested reader carry the path "at".
  CommandArgs xy(request.command, *point, "at");
  constexpr std::int64_t kLimit = 1'000'000;
  return all_of(xy.integer("x", -kLimit, kLimit), xy.integer("y", -kLimit, kLimit))
      .map([](auto read) {
        auto [x, y] = read;
        return std::optional<PhysicalPosition>(PhysicalPosition{x, y});
      });
}

}  // namespace lumivex::shell::menu_args
