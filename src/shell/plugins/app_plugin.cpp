#include "shell/plugins/app_plugin.h"

#include <string_view>

#ifndef LUMIVEX_BUNDLE_TYPE
#define LUMIVEX_BUNDLE_TYPE ""
#endif

namespace lumivex::shell {
namespace {

CommandResult name(AppIdentity& app, const CommandRequest&) { return app.name; }
CommandResult version(AppIdentity& app, const CommandRequest&) { return app.version; }
CommandResult identifier(AppIdentity& app, const CommandRequest&) { return app.identifier; }
CommandResult shell_version(AppIdentity&, const CommandRequest&) {
  return std::string(SHELL_VERSION);
}
CommandResult supports_multiple_windows(AppIdentity&, const CommandRequest&) { return true; }
CommandResult bundle_type(AppIdentity& app, const CommandRequest&) {
  if (!app.bundle_type) return nullptr;
  return *app.bundle_type;
}

// The application commands: the default set in its stored order, then the rest.
constexpr CommandRow<AppIdentity> ROWS[] = {
    {"version", true, version},
    {"name", true, name},
    {"shell_version", true, shell_version},
    {"identifier", true, identifier},
    {"bundle_type", true, bundle_type},
    {"register_listener", true},
    {"remove_listener", true},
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

std::optional<std::string> built_bundle_type() {
  std::string_view type = LUMIVEX_BUNDLE_TYPE;
  if (type.empty()) return std::nullopt;
  return std::string(type);
}

std::unique_ptr<Plugin> make_app_plugin(AppIdentity identity) {
  return std::make_unique<TablePlugin<AppIdentity>>(
      "app", ROWS, std::make_unique<AppIdentity>(std::move(identity)));
}

const CommandNamespace& app_commands() {
  static const CommandNamespace space = command_namespace<AppIdentity>("core:app", ROWS);
  return space;
}

}  // namespace lumivex::shell
