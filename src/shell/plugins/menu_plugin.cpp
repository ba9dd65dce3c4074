#include "shell/plugins/menu_plugin.h"

#include <fmt/format.h>

#include "shell/plugins/menu_args.h"

namespace lumivex::shell {
namespace {

using namespace menu_args;

// Refuses to show a menu tree past the bound, before the platform builds it.
tl::expected<void, std::string> check_tree_size(const CommandRequest& request,
                                                const MenuNode& menu) {
  if (count_menu_items(menu) <= MAX_MENU_ITEMS) return {};
  return tl::unexpected(fmt::format("command `{}`: {}", request.command, menu_tree_refusal()));
}

nlohmann::json describe(MenuPluginState& menus, const CommandRequest& request,
                        const std::shared_ptr<MenuNode>& node) {
  if (node == nullptr) return nullptr;
  return {{"rid", menus.setup.resources->rid_of(request.caller.webview, node)},
          {"kind", menu_kind_name(node->kind)},
          {"id", node->id}};
}

nlohmann::json made(MenuPluginState& menus, const CommandRequest& request,
                    const std::shared_ptr<MenuNode>& node) {
  return {{"rid", menus.setup.resources->rid_of(request.caller.webview, node)}, {"id", node->id}};
}

// Whether every installed page menu keeps within the bound of a menu tree.
bool installed_within_bound(const MenuPluginState& menus) {
  if (menus.app_menu != nullptr && count_menu_items(*menus.app_menu) > MAX_MENU_ITEMS) return false;
  for (const auto& [label, menu] : menus.window_menus) {
    if (count_menu_items(*menu) > MAX_MENU_ITEMS) return false;
  }
  return true;
}

void changed(MenuPluginState& menus) {
  if (menus.setup.service != nullptr) menus.setup.service->menus_changed();
}

CommandResult make_new(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return kind_arg(args).and_then([&](MenuKind kind) -> CommandResult {
    static const nlohmann::json no_options = nlohmann::json::object();
    const nlohmann::json* options = args.find("options");
    if (options != nullptr && !options->is_object()) {
      return tl::unexpected(args.invalid("options", "an object"));
    }
    if (options != nullptr &&
        count_described_items(*options, existing_items(menus, request)) > MAX_MENU_ITEMS) {
      return tl::unexpected(args.refused("options", menu_tree_refusal()));
    }
    return make_node(menus, request, kind,
                     CommandArgs(request.command, options ? *options : no_options, "options"), 0)
        .map([&](const std::shared_ptr<MenuNode>& node) { return made(menus, request, node); });
  });
}

// Inserts the items of the call at `position` (clamped to the end).
CommandResult insert_at(MenuPluginState& menus, const CommandRequest& request,
                        std::optional<std::size_t> position) {
  CommandArgs args(request.command, request.args);
  return container_arg(menus, request)
      .and_then([&](std::shared_ptr<MenuNode> container) -> CommandResult {
        if (count_menu_items(*container) +
                count_described_items(request.args, existing_items(menus, request)) >
            MAX_MENU_ITEMS) {
          return tl::unexpected(args.refused("items", menu_tree_refusal()));
        }
        return items_arg(menus, request, args, container.get(), true, 1)
            .and_then([&](std::vector<std::shared_ptr<MenuNode>> items) -> CommandResult {
              auto& list = container->items;
              std::size_t at = std::min(position.value_or(list.size()), list.size());
              auto first = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                                       items.begin(), items.end());
              // The container may sit in an installed menu, which the
              // platform would build again: that menu's tree keeps within the
              // bound as well.
              if (!installed_within_bound(menus)) {
                list.erase(first, first + static_cast<std::ptrdiff_t>(items.size()));
                return tl::unexpected(args.refused("items", menu_tree_refusal()));
              }
              changed(menus);
              return nullptr;
            });
      });
}

CommandResult append(MenuPluginState& menus, const CommandRequest& request) {
  return insert_at(menus, request, std::nullopt);
}

CommandResult prepend(MenuPluginState& menus, const CommandRequest& request) {
  return insert_at(menus, request, 0);
}

CommandResult insert(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.integer("position", 0, MAX_RID).and_then([&](std::int64_t position) {
    return insert_at(menus, request, static_cast<std::size_t>(position));
  });
}

CommandResult remove(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return container_arg(menus, request).and_then([&](std::shared_ptr<MenuNode> container) {
    const nlohmann::json* item_json = args.find("item");
    if (item_json == nullptr || !item_json->is_object()) {
      return CommandResult(tl::unexpected(args.invalid("item", "an object {rid, kind}")));
    }
    return node_at(menus, request, CommandArgs(request.command, *item_json, "item"))
        .and_then([&](const std::shared_ptr<MenuNode>& item) -> CommandResult {
          auto& list = container->items;
          auto found = std::find(list.begin(), list.end(), item);
          if (found == list.end()) {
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

CommandResult remove_at(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(container_arg(menus, request), args.integer("position", 0, MAX_RID))
      .map([&](auto read) -> nlohmann::json {
        auto& [container, position] = read;
        auto& list = container->items;
        if (static_cast<std::size_t>(position) >= list.size()) return nullptr;
        auto removed = list[static_cast<std::size_t>(position)];
        list.erase(list.begin() + position);
        changed(menus);
        return describe(menus, request, removed);
      });
}

CommandResult items(MenuPluginState& menus, const CommandRequest& request) {
  return container_arg(menus, request).map([&](const std::shared_ptr<MenuNode>& container) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : container->items) list.push_back(describe(menus, request, item));
    return list;
  });
}

CommandResult get(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(container_arg(menus, request), args.string("id")).map([&](auto read) {
    auto& [container, id] = read;
    return describe(menus, request, container->find_id(id));
  });
}

CommandResult text(MenuPluginState& menus, const CommandRequest& request) {
  return node_with_text(menus, request).map([](const std::shared_ptr<MenuNode>& node) {
    return nlohmann::json(node->text);
  });
}

CommandResult set_text(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(node_with_text(menus, request), args.string("text"))
      .map([&](auto read) -> nlohmann::json {
        auto& [node, text] = read;
        node->text = std::move(text);
        changed(menus);
        return nullptr;
      });
}

CommandResult is_enabled(MenuPluginState& menus, const CommandRequest& request) {
  return node_with_text(menus, request).map([](const std::shared_ptr<MenuNode>& node) {
    return nlohmann::json(node->enabled);
  });
}

// Sets `flag` of the object that `node` found to the call's boolean `member`.
CommandResult set_flag(MenuPluginState& menus, const CommandRequest& request, NodeResult node,
                       std::string_view member, bool MenuNode::*flag) {
  CommandArgs args(request.command, request.args);
  return all_of(std::move(node), args.boolean(member)).map([&](auto read) -> nlohmann::json {
    auto& [found, value] = read;
    (*found).*flag = value;
    changed(menus);
    return nullptr;
  });
}

CommandResult set_enabled(MenuPluginState& menus, const CommandRequest& request) {
  return set_flag(menus, request, node_with_text(menus, request), "enabled", &MenuNode::enabled);
}

CommandResult is_checked(MenuPluginState& menus, const CommandRequest& request) {
  return check_arg(menus, request).map([](const std::shared_ptr<MenuNode>& node) {
    return nlohmann::json(node->checked);
  });
}

CommandResult set_checked(MenuPluginState& menus, const CommandRequest& request) {
  return set_flag(menus, request, check_arg(menus, request), "checked", &MenuNode::checked);
}

CommandResult set_accelerator(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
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

CommandResult set_icon(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(node_of_kinds(menus, request, "an Icon", MenuKind::icon),
                icon_arg(menus, request, args))
      .map([&](auto read) -> nlohmann::json {
        auto& [node, icon] = read;
        node->icon = std::move(icon);
        changed(menus);
        return nullptr;
      });
}

tl::expected<void, std::string> check_platform(MenuPluginState& menus, std::string_view command) {
  if (menus.setup.service != nullptr) return {};
  return tl::unexpected(fmt::format("command `{}`: no menus can be shown here", command));
}

// The menu of a command that shows one, once the platform is known to show
// menus and the menu's tree keeps within the bound.
template <class... Kinds>
NodeResult shown_menu_arg(MenuPluginState& menus, const CommandRequest& request,
                          std::string_view what, Kinds... kinds) {
  return node_of_kinds(menus, request, what, kinds...)
      .and_then([&](std::shared_ptr<MenuNode> menu) {
        return check_platform(menus, request.command)
            .and_then([&] { return check_tree_size(request, *menu); })
            .map([&] { return menu; });
      });
}

CommandResult popup(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return shown_menu_arg(menus, request, "a Menu or a Submenu", MenuKind::menu, MenuKind::submenu)
      .and_then([&](std::shared_ptr<MenuNode> menu) {
        return all_of(window_arg(menus, request, args), popup_position_arg(request, args))
            .and_then([&](auto read) {
              auto& [window, at] = read;
              return menus.setup.service->popup(window, menu, at);
            });
      })
      .map([]() -> nlohmann::json { return nullptr; });
}

CommandResult create_default(MenuPluginState& menus, const CommandRequest& request) {
  if (!menus.setup.default_menu) {
    return tl::unexpected(std::string("this application has no default menu"));
  }
  return made(menus, request, copy_menu(*menus.setup.default_menu, request.caller));
}

// What window `label` shows now, as a page object: its own page menu, the
// application's page menu, or a new object of the default menu.
nlohmann::json shown_menu(MenuPluginState& menus, const CommandRequest& request,
                          const std::string* label) {
  std::shared_ptr<MenuNode> shown = menus.app_menu;
  if (label != nullptr) {
    if (auto own = menus.window_menus.find(*label); own != menus.window_menus.end()) {
      shown = own->second;
    }
  }
  if (shown == nullptr && menus.setup.default_menu) {
    shown = copy_menu(*menus.setup.default_menu, request.caller);
  }
  if (shown == nullptr) return nullptr;
  return made(menus, request, shown);
}

CommandResult set_as_app_menu(MenuPluginState& menus, const CommandRequest& request) {
  return shown_menu_arg(menus, request, "a Menu", MenuKind::menu)
      .map([&](const std::shared_ptr<MenuNode>& menu) {
        nlohmann::json previous = shown_menu(menus, request, nullptr);
        menus.app_menu = menu;
        menus.window_menus.clear();
        menus.setup.service->show_app_menu(menu);
        return previous;
      });
}

CommandResult set_as_window_menu(MenuPluginState& menus, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return shown_menu_arg(menus, request, "a Menu", MenuKind::menu)
      .and_then([&](std::shared_ptr<MenuNode> menu) {
        return window_arg(menus, request, args).map([&](const std::string& window) {
          nlohmann::json previous = shown_menu(menus, request, &window);
          menus.window_menus[window] = menu;
          menus.setup.service->show_window_menu(window, menu);
          return previous;
        });
      });
}

// macOS's windows and help menus: nothing to register on this platform.
CommandResult set_as_nsapp_menu(MenuPluginState& menus, const CommandRequest& request) {
  return node_of_kinds(menus, request, "a Submenu", MenuKind::submenu)
      .map([](const std::shared_ptr<MenuNode>&) -> nlohmann::json { return nullptr; });
}

// The menu commands: the default set in its stored order, then the rest.
constexpr CommandRow<MenuPluginState> ROWS[] = {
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
  if (setup.resources == nullptr) setup.resources = std::make_shared<ResourceTable>();
  auto service = std::make_unique<MenuPluginState>();
  service->setup = std::move(setup);
  return std::make_unique<TablePlugin<MenuPluginState>>("menu", ROWS, std::move(service));
}

const CommandNamespace& menu_commands() {
  static const CommandNamespace space = command_namespace<MenuPluginState>("core:menu", ROWS);
  return space;
}

}  // namespace lumivex::shell
