/*
 * Handles the `menu` plug-in's commands: each row of ROWS maps a command name to a handler that
 * reads the call's arguments, finds or builds menu objects in the caller's resource table, changes
 * them, and replies with JSON or a refusal. Arguments are read through ArgResult chains, so the
 * first failing member ends the call with its message and no later step runs. Every handler shares
 * one MenuService holding the setup, the page menus installed for the application and for each
 * window, and a counter for generated ids. Edits to existing objects end with changed() so the
 * platform rebuilds what it shows, and tree size is checked against MAX_MENU_ITEMS before building
 * and again after inserting.
 */
#include "shell/plugins/menu_plugin.h"

#include <map>

#include <fmt/format.h>

#include "shell/plugins/command_args.h"
#include "shell/plugins/listener_args.h"
#include "shell/plugins/menu_tree_bound.h"

namespace lumivex::shell {
namespace {

// State kept between calls of one plug-in instance, made once in make_menu_plugin. app_menu and
// window_menus record only what set_as_app_menu and set_as_window_menu installed.
struct MenuService {
  MenuSetup setup;
  // The page menu shown as the application's menu bar; null while the
  // default menu is.
  std::shared_ptr<MenuNode> app_menu;
  // Page menus shown by one window only, by window label.
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus;
  std::uint64_t made = 0;  // for ids of objects made without one
};

using NodeResult = ArgResult<std::shared_ptr<MenuNode>>;

// Error text for a kind that does not parse; it lists the same names that KIND_NAMES holds.
std::string kind_list() { return "one of Menu, Submenu, MenuItem, Check, Icon, Predefined"; }

// A missing or non-string member fails in args.string. A string naming no kind fails with the list
// above, and names must match exactly, so "menuitem" is refused.
ArgResult<MenuKind> kind_arg(const CommandArgs& args, std::string_view member = "kind") {
  return args.string(member).and_then([&](const std::string& name) -> ArgResult<MenuKind> {
    auto kind = menu_kind_from_name(name);
    if (!kind) return tl::unexpected(args.invalid(member, kind_list()));
    return *kind;
  });
}

// The menu object that members `rid` and `kind` of `args` name.
NodeResult node_at(MenuService& menus, const CommandRequest& request, const CommandArgs& args) {
  // The rid is read in 1..MAX_RID together with the kind, and the object is looked up under the
  // caller's webview. A found object of another kind is refused with both kinds named, e.g.
  // "resource id 7 is a Check, not a MenuItem".
  return all_of(args.integer("rid", 1, MAX_RID), kind_arg(args))
      .and_then([&](auto read) -> NodeResult {
        auto [rid, kind] = read;
        auto node = menus.setup.resources->find_as<MenuNode>(
            request.caller.webview, static_cast<Rid>(rid), "a menu object");
        if (node && (*node)->kind != kind) {
          return tl::unexpected(fmt::format("resource id {} is {}, not {}", rid,
                                            (*node)->description(), menu_kind_description(kind)));
        }
        return node;
      });
}

// Reads rid and kind from the call's top-level arguments.
NodeResult node_arg(MenuService& menus, const CommandRequest& request) {
  return node_at(menus, request, CommandArgs(request.command, request.args));
}

// The existing objects that item entries {rid, kind} of the call name.
ExistingMenuItem existing_items(MenuService& menus, const CommandRequest& request) {
  // Returns a lookup that count_described_items uses to resolve entries naming existing objects.
  // An entry that does not resolve gives null rather than an error. The lambda holds `menus` and
  // `request` by reference, so it must not outlive the call.
  return [&menus, &request](const nlohmann::json& entry) -> std::shared_ptr<MenuNode> {
    auto node = node_at(menus, request, CommandArgs(request.command, entry));
    return node ? *node : nullptr;
  };
}

// Refuses to show a menu tree past the bound, before the platform builds it.
tl::expected<void, std::string> check_tree_size(const CommandRequest& request,
                                                const MenuNode& menu) {
  // A tree of exactly MAX_MENU_ITEMS passes.
  if (count_menu_items(menu) <= MAX_MENU_ITEMS) return {};
  return tl::unexpected(fmt::format("command `{}`: {}", request.command, menu_tree_refusal()));
}

// The object, refused unless it is of one of `kinds`.
template <class... Kinds>
NodeResult node_of_kinds(MenuService& menus, const CommandRequest& request, std::string_view what,
                         Kinds... kinds) {
  auto node = node_arg(menus, request);
  if (!node) return node;
  // The fold is true only when the kind differs from every listed kind. For example, with (menu,
  // submenu) and a Check, both comparisons are true, so the call is refused with "takes a Menu or
  // a Submenu, not a Check".
  if ((((*node)->kind != kinds) && ...)) {
    return tl::unexpected(fmt::format("command `{}` takes {}, not {}", request.command, what,
                                      (*node)->description()));
  }
  return node;
}

nlohmann::json describe(MenuService& menus, const CommandRequest& request,
                        const std::shared_ptr<MenuNode>& node) {
  // A null node, as from a get that finds nothing, describes as JSON null.
  if (node == nullptr) return nullptr;
  // The {rid, kind} pair in this reply is the form that node_at and remove accept back.
  return {{"rid", menus.setup.resources->rid_of(request.caller.webview, node)},
          {"kind", menu_kind_name(node->kind)},
          {"id", node->id}};
}

nlohmann::json made(MenuService& menus, const CommandRequest& request,
                    const std::shared_ptr<MenuNode>& node) {
  // Reply for a newly made or newly exposed object: its rid and id, with no kind.
  return {{"rid", menus.setup.resources->rid_of(request.caller.webview, node)}, {"id", node->id}};
}

// Whether every installed page menu keeps within the bound of a menu tree.
bool installed_within_bound(const MenuService& menus) {
  // A shared object can sit in the app menu and in several window menus at once, so one insert
  // into it can grow all of them. Every installed tree is checked for that reason.
  if (menus.app_menu != nullptr && count_menu_items(*menus.app_menu) > MAX_MENU_ITEMS) return false;
  for (const auto& [label, menu] : menus.window_menus) {
    if (count_menu_items(*menu) > MAX_MENU_ITEMS) return false;
  }
  return true;
}

void changed(MenuService& menus) {
  // Without a platform, edits stay on the objects and nothing is rebuilt.
  if (menus.setup.platform != nullptr) menus.setup.platform->menus_changed();
}

ArgResult<void> read_accelerator(MenuNode& node, const CommandArgs& args,
                                 std::optional<std::string> text) {
  // No text clears both fields, so set_accelerator called without the member removes the
  // accelerator.
  if (!text) {
    node.accelerator_text.reset();
    node.accelerator.reset();
    return {};
  }
  auto parsed = parse_accelerator(*text);
  // On a parse error neither field changes, which keeps the text and the parsed value in step.
  if (!parsed) return tl::unexpected(args.refused("accelerator", parsed.error()));
  node.accelerator_text = std::move(text);
  node.accelerator = std::move(*parsed);
  return {};
}

ArgResult<std::shared_ptr<Image>> icon_arg(MenuService& menus, const CommandRequest& request,
                                           const CommandArgs& args) {
  // An absent icon gives a null image, which an Icon then holds. A rid that names no image in the
  // caller's table is refused under member `icon`.
  return args.optional_integer("icon", 1, MAX_RID)
      .and_then([&](std::optional<std::int64_t> rid) -> ArgResult<std::shared_ptr<Image>> {
        if (!rid) return std::shared_ptr<Image>();
        return menus.setup.resources
            ->find_as<Image>(request.caller.webview, static_cast<Rid>(*rid), "an image")
            .map_error([&](const std::string& why) { return args.refused("icon", why); });
      });
}

// Declared ahead because items_arg and make_node call each other, one nesting level per round.
NodeResult make_node(MenuService& menus, const CommandRequest& request, MenuKind kind,
                     const CommandArgs& options, int depth);

// The items that member `items` of `args` lists: each an existing object
// {rid, kind} or the options of a new one with its kind {kind, text, ...}.
// A single object stands for a list of one.
ArgResult<std::vector<std::shared_ptr<MenuNode>>> items_arg(MenuService& menus,
                                                            const CommandRequest& request,
                                                            const CommandArgs& args,
                                                            const MenuNode* container,
                                                            bool required, int depth) {
  std::vector<std::shared_ptr<MenuNode>> items;
  const nlohmann::json* list = args.find("items");
  // An absent list is an empty list unless `required` is set; insert_at requires it, make_node
  // does not.
  if (list == nullptr) {
    if (required) {
      return tl::unexpected(args.refused("items", "missing, expected an array of menu items"));
    }
    return items;
  }
  nlohmann::json single;
  // A lone object is wrapped into a one-element array held in `single`, and `list` is pointed at
  // it. `one` also keeps error paths free of an index, e.g. `items` rather than `items[0]`.
  bool one = list->is_object();
  if (one) {
    single = nlohmann::json::array({*list});
    list = &single;
  }
  if (!list->is_array()) {
    return tl::unexpected(args.invalid("items", "an array of menu items"));
  }
  std::string base = args.member_path("items");
  for (std::size_t i = 0; i < list->size(); ++i) {
    // For a real list, the entry's index is appended in brackets to the base path, so refusals
    // name the exact entry.
    std::string path = one ? base : fmt::format("{}[{}]", base, i);
    auto refuse = [&](std::string_view why) {
      return tl::unexpected(
          fmt::format("invalid args `{}` for command `{}`: {}", path, request.command, why));
    };
    if (!(*list)[i].is_object()) return refuse("expected a menu item object");
    CommandArgs item(request.command, (*list)[i], path);
    auto node = kind_arg(item).and_then([&](MenuKind kind) -> NodeResult {
      // A Menu is refused as an item even when the entry names an existing one by rid.
      if (kind == MenuKind::menu) return refuse("a Menu cannot be an item; use a Submenu");
      // An entry with a rid is taken as an existing object and its other members are not read, but
      // its kind must still match.
      if (item.find("rid") != nullptr) return node_at(menus, request, item);
      // This depth guard applies only to new objects; the depth of an existing object's subtree is
      // left to may_reach below.
      if (depth >= MAX_MENU_DEPTH) {
        return refuse(fmt::format("menus nest at most {} deep", MAX_MENU_DEPTH));
      }
      return make_node(menus, request, kind, item, depth + 1);
    });
    if (!node) return tl::unexpected(node.error());
    // This stops an item that already holds the container from being added, which would form a
    // cycle. may_reach also answers true when its walk hits the bounds, so a very deep or very
    // large item gets the same refusal. When make_node passes a node it is still building, nothing
    // can hold it yet, so only the bounds apply.
    if (container != nullptr && (*node)->may_reach(*container)) {
      return refuse(
          fmt::format("a menu cannot contain itself, nor nest more than {} deep", MAX_MENU_DEPTH));
    }
    items.push_back(std::move(*node));
  }
  return items;
}

NodeResult make_node(MenuService& menus, const CommandRequest& request, MenuKind kind,
                     const CommandArgs& options, int depth) {
  // The node stays private until every option reads, so a refusal part way leaves no object
  // behind. Ids already counted in menus.made stay used.
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  node->owner = request.caller;
  std::optional<PredefinedItem> predefined;

  // value_or's argument is formatted before value_or chooses, so the counter advances for every
  // object made, named or not. Making an object with id "a" and then one without an id gives "a"
  // and "menu-2". A given id is kept as is.
  auto read_id = [&] {
    return options.optional_string("id").map([&](std::optional<std::string> id) {
      node->id = id.value_or(fmt::format("menu-{}", ++menus.made));
    });
  };
  // Must run before read_text and read_accelerator_option, which fall back on the entry found here
  // for the title and the accelerator.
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
  // Menus carry no text, and Predefined items may omit it. An item without text gets its entry's
  // title with "{}" replaced, e.g. "quit" in an application named Demo reads "Quit Demo". A
  // separator's empty title gives empty text.
  auto read_text = [&]() -> ArgResult<void> {
    if (kind == MenuKind::menu) return {};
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
        // fmt::runtime is needed because the format string is chosen at run time.
        node->text = fmt::format(fmt::runtime(predefined->title), menus.setup.app_name);
      }
      // enabled defaults to true; a Menu returns before this line and keeps the field's own
      // default.
      node->enabled = enabled.value_or(true);
    });
  };
  auto read_accelerator_option = [&]() -> ArgResult<void> {
    // Menus and Submenus take no accelerator, and the member is not read for them.
    if (node->holds_items()) return {};
    return options.optional_string("accelerator")
        .and_then([&](std::optional<std::string> accelerator) {
          // A Predefined item with no accelerator of its own gets the table's default, e.g. "copy"
          // gets CmdOrCtrl+C. An explicit accelerator replaces the default.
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
    // Only clickable kinds read a handler. For Menus, Submenus and Predefined items the member is
    // ignored without error.
    bool clickable = kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon;
    if (!clickable || options.find("handler") == nullptr) return {};
    return read_callback_number(options, "handler").map([&](auto handler) {
      node->handler = handler;
    });
  };
  auto read_items = [&]() -> ArgResult<void> {
    // Nested items are read last, so an error in this node's own members is reported before any
    // child is made. `depth` is this node's own depth, and items_arg adds one for each new child.
    if (!node->holds_items()) return {};
    return items_arg(menus, request, options, node.get(), false, depth)
        .map([&](std::vector<std::shared_ptr<MenuNode>> items) { node->items = std::move(items); });
  };

  // check_object refuses options that are not an object. Each later step runs only when every step
  // before it succeeded.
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

CommandResult make_new(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return kind_arg(args).and_then([&](MenuKind kind) -> CommandResult {
    // Used when `options` is absent, so a kind alone makes an object with defaults; a MenuItem,
    // Check or Icon is still refused there for lacking `text`.
    static const nlohmann::json no_options = nlohmann::json::object();
    const nlohmann::json* options = args.find("options");
    if (options != nullptr && !options->is_object()) {
      return tl::unexpected(args.invalid("options", "an object"));
    }
    // The whole described tree, including existing objects its entries name, is counted before
    // anything is made. An oversized request therefore makes no objects and spends no ids.
    if (options != nullptr &&
        count_described_items(*options, existing_items(menus, request)) > MAX_MENU_ITEMS) {
      return tl::unexpected(args.refused("options", menu_tree_refusal()));
    }
    return make_node(menus, request, kind,
                     CommandArgs(request.command, options ? *options : no_options, "options"), 0)
        .map([&](const std::shared_ptr<MenuNode>& node) { return made(menus, request, node); });
  });
}

NodeResult container_arg(MenuService& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a Menu or a Submenu", MenuKind::menu, MenuKind::submenu);
}

// Inserts the items of the call at `position` (clamped to the end).
CommandResult insert_at(MenuService& menus, const CommandRequest& request,
                        std::optional<std::size_t> position) {
  CommandArgs args(request.command, request.args);
  return container_arg(menus, request)
      .and_then([&](std::shared_ptr<MenuNode> container) -> CommandResult {
        // This first check bounds the container alone: its current size plus what the call
        // describes, counted before any item is read. Menus that contain the container are checked
        // after the insert.
        if (count_menu_items(*container) +
                count_described_items(request.args, existing_items(menus, request)) >
            MAX_MENU_ITEMS) {
          return tl::unexpected(args.refused("items", menu_tree_refusal()));
        }
        return items_arg(menus, request, args, container.get(), true, 1)
            .and_then([&](std::vector<std::shared_ptr<MenuNode>> items) -> CommandResult {
              auto& list = container->items;
              // A position past the end clamps, e.g. inserting at 9 into 3 items adds them at
              // index 3.
              std::size_t at = std::min(position.value_or(list.size()), list.size());
              auto first = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                                       items.begin(), items.end());
              // The container may sit in an installed menu, which the platform would
              // build again: that menu's tree keeps within the bound as well.
              if (!installed_within_bound(menus)) {
                // Erases exactly the inserted range starting at the iterator insert returned, so
                // the container ends as it was before the call.
                list.erase(first, first + static_cast<std::ptrdiff_t>(items.size()));
                return tl::unexpected(args.refused("items", menu_tree_refusal()));
              }
              changed(menus);
              // A null reply means the command returns no value.
              return nullptr;
            });
      });
}

CommandResult append(MenuService& menus, const CommandRequest& request) {
  return insert_at(menus, request, std::nullopt);
}

CommandResult prepend(MenuService& menus, const CommandRequest& request) {
  return insert_at(menus, request, 0);
}

CommandResult insert(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  // The position is read in 0..MAX_RID and then clamped to the list by insert_at.
  return args.integer("position", 0, MAX_RID).and_then([&](std::int64_t position) {
    return insert_at(menus, request, static_cast<std::size_t>(position));
  });
}

CommandResult remove(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return container_arg(menus, request).and_then([&](std::shared_ptr<MenuNode> container) {
    const nlohmann::json* item_json = args.find("item");
    if (item_json == nullptr || !item_json->is_object()) {
      return CommandResult(tl::unexpected(args.invalid("item", "an object {rid, kind}")));
    }
    return node_at(menus, request, CommandArgs(request.command, *item_json, "item"))
        .and_then([&](const std::shared_ptr<MenuNode>& item) -> CommandResult {
          auto& list = container->items;
          // Only the first occurrence is removed, so an object listed twice stays listed once.
          auto found = std::find(list.begin(), list.end(), item);
          if (found == list.end()) {
            // The message uses bare kind names, e.g. "the Check is not an item of this Submenu".
            return tl::unexpected(fmt::format("the {} is not an item of this {}",
                                              menu_kind_name(item->kind),
                                              menu_kind_name(container->kind)));
          }
          list.erase(found);
          changed(menus);
          return nullptr;
        });
  });
}

CommandResult remove_at(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(container_arg(menus, request), args.integer("position", 0, MAX_RID))
      .map([&](auto read) -> nlohmann::json {
        auto& [container, position] = read;
        auto& list = container->items;
        // An index past the end is not an error: the reply is null and nothing changes.
        if (static_cast<std::size_t>(position) >= list.size()) return nullptr;
        auto removed = list[static_cast<std::size_t>(position)];
        list.erase(list.begin() + position);
        changed(menus);
        // The reply describes the removed object with its rid, so the page can keep using it.
        return describe(menus, request, removed);
      });
}

// Lists direct items only, in order, each as {rid, kind, id}.
CommandResult items(MenuService& menus, const CommandRequest& request) {
  return container_arg(menus, request).map([&](const std::shared_ptr<MenuNode>& container) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : container->items) list.push_back(describe(menus, request, item));
    return list;
  });
}

CommandResult get(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  // find_id searches below the container depth first within the walk bounds, without comparing the
  // container's own id. No match replies null.
  return all_of(container_arg(menus, request), args.string("id")).map([&](auto read) {
    auto& [container, id] = read;
    return describe(menus, request, container->find_id(id));
  });
}

// Every kind except Menu.
NodeResult node_with_text(MenuService& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a menu object with a text", MenuKind::submenu,
                       MenuKind::item, MenuKind::check, MenuKind::icon, MenuKind::predefined);
}

CommandResult text(MenuService& menus, const CommandRequest& request) {
  return node_with_text(menus, request).map([](const std::shared_ptr<MenuNode>& node) {
    return nlohmann::json(node->text);
  });
}

CommandResult set_text(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(node_with_text(menus, request), args.string("text"))
      .map([&](auto read) -> nlohmann::json {
        auto& [node, text] = read;
        node->text = std::move(text);
        changed(menus);
        return nullptr;
      });
}

CommandResult is_enabled(MenuService& menus, const CommandRequest& request) {
  return node_with_text(menus, request).map([](const std::shared_ptr<MenuNode>& node) {
    return nlohmann::json(node->enabled);
  });
}

// Sets `flag` of the object that `node` found to the call's boolean `member`.
CommandResult set_flag(MenuService& menus, const CommandRequest& request, NodeResult node,
                       std::string_view member, bool MenuNode::*flag) {
  CommandArgs args(request.command, request.args);
  return all_of(std::move(node), args.boolean(member)).map([&](auto read) -> nlohmann::json {
    auto& [found, value] = read;
    (*found).*flag = value;
    changed(menus);
    return nullptr;
  });
}

CommandResult set_enabled(MenuService& menus, const CommandRequest& request) {
  return set_flag(menus, request, node_with_text(menus, request), "enabled", &MenuNode::enabled);
}

NodeResult check_arg(MenuService& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a Check", MenuKind::check);
}

CommandResult is_checked(MenuService& menus, const CommandRequest& request) {
  return check_arg(menus, request).map([](const std::shared_ptr<MenuNode>& node) {
    return nlohmann::json(node->checked);
  });
}

CommandResult set_checked(MenuService& menus, const CommandRequest& request) {
  return set_flag(menus, request, check_arg(menus, request), "checked", &MenuNode::checked);
}

CommandResult set_accelerator(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  // Containers are refused. An absent member clears the accelerator, and changed runs only once
  // the new value has been stored.
  return all_of(node_of_kinds(menus, request, "a menu item", MenuKind::item, MenuKind::check,
                              MenuKind::icon, MenuKind::predefined),
                args.optional_string("accelerator"))
      .and_then([&](auto read) {
        auto& [node, accelerator] = read;
        return read_accelerator(*node, args, std::move(accelerator));
      })
      .map([&]() -> nlohmann::json {
        changed(menus);
        return nullptr;
      });
}

CommandResult set_icon(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  // An absent `icon` member clears the image.
  return all_of(node_of_kinds(menus, request, "an Icon", MenuKind::icon),
                icon_arg(menus, request, args))
      .map([&](auto read) -> nlohmann::json {
        auto& [node, icon] = read;
        node->icon = std::move(icon);
        changed(menus);
        return nullptr;
      });
}

ArgResult<std::string> window_arg(MenuService& menus, const CommandRequest& request,
                                  const CommandArgs& args) {
  // Defaults to the calling window. setup.platform is used without a null check, and both callers
  // reach this only after check_platform succeeded.
  return args.optional_string("window").and_then(
      [&](std::optional<std::string> window) -> ArgResult<std::string> {
        std::string label = window.value_or(request.caller.window);
        if (!menus.setup.platform->has_window(label)) {
          return tl::unexpected(fmt::format("window `{}` not found", label));
        }
        return label;
      });
}

tl::expected<void, std::string> check_platform(MenuService& menus, std::string_view command) {
  if (menus.setup.platform != nullptr) return {};
  return tl::unexpected(fmt::format("command `{}`: no menus can be shown here", command));
}

// The menu of a command that shows one, once the platform is known to show
// menus and the menu's tree is within the bound.
template <class... Kinds>
NodeResult shown_menu_arg(MenuService& menus, const CommandRequest& request, std::string_view what,
                          Kinds... kinds) {
  // Checks run in order: kind, then platform, then size. An object of the wrong kind is refused
  // for its kind even where no menus can be shown.
  return node_of_kinds(menus, request, what, kinds...)
      .and_then([&](std::shared_ptr<MenuNode> menu) {
        return check_platform(menus, request.command)
            .and_then([&] { return check_tree_size(request, *menu); })
            .map([&] { return menu; });
      });
}

// Member `at` of a popup: where the menu shows, or nothing for the pointer.
ArgResult<std::optional<PhysicalPosition>> popup_position_arg(const CommandRequest& request,
                                                              const CommandArgs& args) {
  const nlohmann::json* point = args.find("at");
  // An absent `at` means the pointer position. Otherwise x and y are each read in
  // -1,000,000..1,000,000, e.g. {x: 10, y: -5} gives the position (10, -5).
  if (point == nullptr) return std::optional<PhysicalPosition>();
  if (!point->is_object()) return tl::unexpected(args.invalid("at", "an object {x, y}"));
  CommandArgs xy(request.command, *point, "at");
  constexpr std::int64_t kLimit = 1'000'000;
  return all_of(xy.integer("x", -kLimit, kLimit), xy.integer("y", -kLimit, kLimit))
      .map([](auto read) {
        auto [x, y] = read;
        return std::optional<PhysicalPosition>(PhysicalPosition{x, y});
      });
}

CommandResult popup(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return shown_menu_arg(menus, request, "a Menu or a Submenu", MenuKind::menu, MenuKind::submenu)
      .and_then([&](std::shared_ptr<MenuNode> menu) {
        return all_of(window_arg(menus, request, args), popup_position_arg(request, args))
            .and_then([&](auto read) {
              auto& [window, at] = read;
              // A refusal from the platform's popup becomes the command's refusal; success replies
              // null.
              return menus.setup.platform->popup(window, menu, at);
            });
      })
      .map([]() -> nlohmann::json { return nullptr; });
}

CommandResult create_default(MenuService& menus, const CommandRequest& request) {
  // Refused when the setup carries no default menu.
  if (!menus.setup.default_menu) {
    return tl::unexpected(std::string("this application has no default menu"));
  }
  return made(menus, request, menu_from_default(*menus.setup.default_menu, request.caller));
}

// What window `label` shows now, as a page object: its own page menu, the
// application's page menu, or a new object of the default menu.
nlohmann::json shown_menu(MenuService& menus, const CommandRequest& request,
                          const std::string* label) {
  // The window's own menu takes precedence, then the app menu, then a new object from the default
  // menu. With none of these the reply is null, and a null label skips the window lookup.
  std::shared_ptr<MenuNode> shown = menus.app_menu;
  if (label != nullptr) {
    if (auto own = menus.window_menus.find(*label); own != menus.window_menus.end()) {
      shown = own->second;
    }
  }
  if (shown == nullptr && menus.setup.default_menu) {
    shown = menu_from_default(*menus.setup.default_menu, request.caller);
  }
  if (shown == nullptr) return nullptr;
  return made(menus, request, shown);
}

CommandResult set_as_app_menu(MenuService& menus, const CommandRequest& request) {
  return shown_menu_arg(menus, request, "a Menu", MenuKind::menu)
      .map([&](const std::shared_ptr<MenuNode>& menu) {
        // Read before the replacement, so the reply is what was shown until now.
        nlohmann::json previous = shown_menu(menus, request, nullptr);
        menus.app_menu = menu;
        // Installing an app menu drops every window's own menu from the record.
        menus.window_menus.clear();
        menus.setup.platform->show_app_menu(menu);
        return previous;
      });
}

CommandResult set_as_window_menu(MenuService& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return shown_menu_arg(menus, request, "a Menu", MenuKind::menu)
      .and_then([&](std::shared_ptr<MenuNode> menu) {
        return window_arg(menus, request, args).map([&](const std::string& window) {
          nlohmann::json previous = shown_menu(menus, request, &window);
          // Replaces only this window's entry; app_menu is kept.
          menus.window_menus[window] = menu;
          menus.setup.platform->show_window_menu(window, menu);
          return previous;
        });
      });
}

// macOS's windows and help menus: nothing to register on this platform.
CommandResult set_as_nsapp_menu(MenuService& menus, const CommandRequest& request) {
  // Refuses anything but a Submenu, then replies null with no change.
  return node_of_kinds(menus, request, "a Submenu", MenuKind::submenu)
      .map([](const std::shared_ptr<MenuNode>&) -> nlohmann::json { return nullptr; });
}

// The menu commands: the default set in its stored order, then the rest.
constexpr CommandRow<MenuService> ROWS[] = {
    {"new", true, make_new},
    {"append", true, append},
    {"prepend", true, prepend},
    {"insert", true, insert},
    {"remove", true, remove},
    {"remove_at", true, remove_at},
    {"items", true, items},
    {"get", true, get},
    {"popup", true, popup},
    {"create_default", true, create_default},
    {"set_as_app_menu", true, set_as_app_menu},
    {"set_as_window_menu", true, set_as_window_menu},
    {"text", true, text},
    {"set_text", true, set_text},
    {"is_enabled", true, is_enabled},
    {"set_enabled", true, set_enabled},
    {"set_accelerator", true, set_accelerator},
    {"set_as_windows_menu_for_nsapp", true, set_as_nsapp_menu},
    {"set_as_help_menu_for_nsapp", true, set_as_nsapp_menu},
    {"is_checked", true, is_checked},
    {"set_checked", true, set_checked},
    {"set_icon", true, set_icon},
};

}  // namespace

std::unique_ptr<Plugin> make_menu_plugin(MenuSetup setup) {
  // A setup without a resource table gets a private one, so every lookup has a table to use.
  if (setup.resources == nullptr) setup.resources = std::make_shared<ResourceTable>();
  auto service = std::make_unique<MenuService>();
  service->setup = std::move(setup);
  return std::make_unique<TablePlugin<MenuService>>("menu", ROWS, std::move(service));
}

const CommandNamespace& menu_commands() {
  // Built on the first call and reused afterwards. It is made from the same ROWS as the plug-in,
  // so both list the same command names.
  static const CommandNamespace space = command_namespace<MenuService>("core:menu", ROWS);
  return space;
}

}  // namespace lumivex::shell
