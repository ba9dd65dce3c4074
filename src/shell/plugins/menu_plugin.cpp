#include "shell/plugins/menu_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The menu commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"new", true},
    {"append", true},
    {"prepend", true},
    {"insert", true},
    {"remove", true},
    {"remove_at", true},
    {"items", true},
    {"get", true},
    {"popup", true},
    {"create_default", true},
    {"set_as_app_menu", true},
    {"set_as_window_menu", true},
    {"text", true},
    {"set_text", true},
    {"is_enabled", true},
    {"set_enabled", true},
    {"set_accelerator", true},
    {"set_as_windows_menu_for_nsapp", true},
    {"set_as_help_menu_for_nsapp", true},
    {"is_checked", true},
    {"set_checked", true},
    {"set_icon", true},
};

}  // namespace

std::unique_ptr<Plugin> make_menu_plugin() {
  return std::make_unique<TablePlugin<NoService>>("menu", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& menu_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:menu", ROWS);
  return space;
}

}  // namespace lumivex::shell
