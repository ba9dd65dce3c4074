/*
 * Builds the web-view plug-in from one table of rows: each row names a command and whether it is
 * in the default set, and the four served rows also carry the handler that runs it through the
 * WebviewService. make_webview_plugin hands the table and the service to TablePlugin, and
 * webview_commands turns the same table into the "core:webview" namespace, so both list the same
 * commands. Handlers on one web view first resolve the target label with webview_label, and an
 * error there ends the command before the service is asked.
 */
#include "shell/plugins/webview_plugin.h"

#include <string>
#include <vector>

#include "shell/plugins/command_args.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

// The web view a command acts on: its `label`, or the caller's web view.
ArgResult<std::string> webview_label(WebviewService& webviews, const CommandRequest& request) {
  // The service is asked for its web views on every call, so target_label refuses any label not
  // among them now.
  std::vector<std::string> labels;
  for (const WebviewEntry& entry : webviews.webviews()) labels.push_back(entry.label);
  return CommandArgs(request.command, request.args)
      .target_label("webview", request.caller.webview, labels);
}

CommandResult get_all_webviews(WebviewService& webviews, const CommandRequest& request) {
  // Takes no fields but still refuses arguments that are not an object; the answer is a JSON array
  // of {label, windowLabel} in the service's order.
  return CommandArgs(request.command, request.args).check_object().map([&] {
    json list = json::array();
    for (const WebviewEntry& entry : webviews.webviews()) {
      list.push_back({{"label", entry.label}, {"windowLabel", entry.window_label}});
    }
    return list;
  });
}

CommandResult webview_position(WebviewService& webviews, const CommandRequest& request) {
  // map wraps the position as a success; an error from resolving the label passes through
  // unchanged.
  return webview_label(webviews, request).map([&](const std::string& label) {
    return position_json(webviews.bounds(label).position);
  });
}

CommandResult webview_size(WebviewService& webviews, const CommandRequest& request) {
  return webview_label(webviews, request).map([&](const std::string& label) {
    return size_json(webviews.bounds(label).size);
  });
}

// A user of the shipped program should not meet developer tools: only
// builds that enable them (the test harness) open the inspector.
CommandResult internal_toggle_devtools(WebviewService& webviews, const CommandRequest& request) {
  // and_then because the inner step can fail too; the label is resolved first, so an unknown label
  // is reported even in builds without developer tools.
  return webview_label(webviews, request).and_then([&](const std::string& label) -> CommandResult {
    if (!webviews.has_devtools()) {
      return tl::unexpected(std::string("developer tools are not available in this build"));
    }
    webviews.toggle_devtools(label);
    // Success answers JSON null.
    return nullptr;
  });
}

using Row = CommandRow<WebviewService>;

// The web-view commands: the default set in its stored order, then the rest.
constexpr Row ROWS[] = {
    {"get_all_webviews", true, get_all_webviews},
    {"webview_position", true, webview_position},
    {"webview_size", true, webview_size},
    {"internal_toggle_devtools", true, internal_toggle_devtools},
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

std::unique_ptr<Plugin> make_webview_plugin(std::unique_ptr<WebviewService> webviews) {
  // The plug-in takes ownership of the service; it is named "webview", while its catalogue
  // namespace is "core:webview".
  return std::make_unique<TablePlugin<WebviewService>>("webview", ROWS, std::move(webviews));
}

const CommandNamespace& webview_commands() {
  // Built once on first call and returned by reference from then on.
  static const CommandNamespace space = command_namespace<WebviewService>("core:webview", ROWS);
  return space;
}

}  // namespace lumivex::shell
