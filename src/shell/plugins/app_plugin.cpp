/*
 * Builds the "app" plug-in as a TablePlugin over state that holds the application's identity and a
 * listener table. Each row of ROWS pairs a command name with a handler, and the same rows also
 * produce the "core:app" command namespace for the permission catalogue. The identity commands
 * return stored fields. The listener commands add entries for the calling page and remove them by
 * event and id. The bundle type comes from a build-time macro that is empty unless the packaging
 * build sets it.
 */
#include "shell/plugins/app_plugin.h"

#include <string_view>
#include <utility>

#include "shell/plugins/command_args.h"
#include "shell/plugins/listener_args.h"

#ifndef LUMIVEX_BUNDLE_TYPE
// An empty literal, which built_bundle_type turns into no value.
#define LUMIVEX_BUNDLE_TYPE ""
#endif

namespace lumivex::shell {
namespace {

struct AppPluginState {
  AppIdentity identity;
  std::shared_ptr<ListenerTable> listeners;
};

CommandResult name(AppPluginState& app, const CommandRequest&) { return app.identity.name; }
CommandResult version(AppPluginState& app, const CommandRequest&) { return app.identity.version; }
CommandResult identifier(AppPluginState& app, const CommandRequest&) {
  return app.identity.identifier;
}
CommandResult shell_version(AppPluginState&, const CommandRequest&) {
  return std::string(SHELL_VERSION);
}
CommandResult supports_multiple_windows(AppPluginState&, const CommandRequest&) { return true; }
CommandResult bundle_type(AppPluginState& app, const CommandRequest&) {
  // With no bundle type the page gets JSON null rather than an empty string.
  if (!app.identity.bundle_type) return nullptr;
  return *app.identity.bundle_type;
}

// Listeners of application-level events. This platform raises none; they
// are kept until removed or until the registering page goes.
CommandResult register_listener(AppPluginState& app, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  // Both arguments are read first; the lambda builds the answer from the pair, and a failed read
  // becomes the command's result instead.
  return all_of(read_event_name(args, "event"), read_callback_number(args, "handler"))
      .map([&](auto read) -> nlohmann::json {
        auto& [event, handler] = read;
        // The value that the listener table's add returns is the page's answer.
        return app.listeners->add(request.caller, std::move(event), std::nullopt, handler);
      });
}

CommandResult remove_listener(AppPluginState& app, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(read_event_name(args, "event"), read_listener_id(args, "channelId"))
      .map([&](auto read) -> nlohmann::json {
        auto& [event, id] = read;
        // As with unlisten, an id that no longer listens is no error.
        app.listeners->remove(request.caller.webview, event, id);
        return nullptr;
      });
}

// The application commands: the default set in its stored order, then the rest.
constexpr CommandRow<AppPluginState> ROWS[] = {
    {"version", true, version},
    {"name", true, name},
    {"shell_version", true, shell_version},
    {"identifier", true, identifier},
    {"bundle_type", true, bundle_type},
    {"register_listener", true, register_listener},
    {"remove_listener", true, remove_listener},
    {"supports_multiple_windows", true, supports_multiple_windows},
    {"app_hide", false},
    {"app_show", false},
    {"default_window_icon", false},
    {"fetch_data_store_identifiers", false},
    {"remove_data_store", false},
    {"set_app_theme", false},
    {"set_dock_visibility", false},
};

}  // namespace

// The macro must expand to a string literal for this initialisation to compile.
std::optional<std::string> built_bundle_type() {
  std::string_view type = LUMIVEX_BUNDLE_TYPE;
  if (type.empty()) return std::nullopt;
  return std::string(type);
}

std::unique_ptr<Plugin> make_app_plugin(AppIdentity identity,
                                        std::shared_ptr<ListenerTable> listeners) {
  // A null table is replaced by a private one, so the handlers can use app.listeners without
  // checking it.
  if (!listeners) listeners = std::make_shared<ListenerTable>();
  return std::make_unique<TablePlugin<AppPluginState>>(
      "app", ROWS,
      std::make_unique<AppPluginState>(AppPluginState{std::move(identity), std::move(listeners)}));
}

const CommandNamespace& app_commands() {
  // A function-local static, built once on the first call; C++ makes that initialisation
  // thread-safe, and later calls return the same object.
  static const CommandNamespace space = command_namespace<AppPluginState>("core:app", ROWS);
  return space;
}

}  // namespace lumivex::shell
