#include "shell/plugins/webview_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The web-view commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"get_all_webviews", true},
    {"webview_position", true},
    {"webview_size", true},
    {"internal_toggle_devtools", true},
    {"clear_all_browsing_data", false},
    {"create_webview", false},
    {"create_webview_window", false},
    {"print", false},
    {"reparent", false},
    {"set_webview_auto_resize", false},
    {"set_webview_background_color", false},
    {"set_webview_focus", false},
    {"set_webview_position", false},
    {"set_webview_size", false},
    {"set_webview_zoom", false},
    {"webview_close", false},
    {"webview_hide", false},
    {"webview_show", false},
};

}  // namespace

std::unique_ptr<Plugin> make_webview_plugin() {
  return std::make_unique<TablePlugin<NoService>>("webview", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& webview_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:webview", ROWS);
  return space;
}

}  // namespace lumivex::shell
