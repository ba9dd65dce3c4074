/*
 * Builds the shell's built-in plug-ins from one BuiltinServices bundle and lists the command
 * tables that the permission catalogue reads. make_builtin_plugins first supplies a resource table
 * and an event bus when the caller gave none. It then moves each service into its plug-in. The
 * resources, image and menu plug-ins share one resource table, so an object made through one of
 * them can be found by the others.
 */
#include "shell/plugins/builtin_plugins.h"

#include <string>

#include "shell/plugin_registry.h"
#include "shell/plugins/event_plugin.h"
#include "shell/plugins/image_plugin.h"
#include "shell/plugins/menu_plugin.h"
#include "shell/plugins/path_plugin.h"
#include "shell/plugins/resources_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/tray_commands.h"
#include "shell/plugins/webview_plugin.h"
#include "shell/plugins/window_plugin.h"

namespace lumivex::shell {
namespace {

// The channel plug-in handles no page command of its own.
class ChannelPlugin final : public Plugin {
 public:
  std::string_view name() const override { return CHANNEL_PLUGIN_NAME; }
  bool handle(CommandCall&) override { return false; }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins(BuiltinServices services) {
  auto& objects = services.objects;
  // This runs before any plug-in is made, so the resources, image and menu plug-ins all receive
  // this same table; otherwise each would be passed a null pointer.
  if (objects.resources == nullptr) objects.resources = std::make_shared<ResourceTable>();
  std::vector<std::unique_ptr<Plugin>> plugins;
  if (!services.events) services.events = std::make_shared<EventBus>(services.callbacks);
  // The identifier is read here, before `identity` is moved into the app plug-in further down.
  plugins.push_back(make_path_plugin(services.identity.identifier, std::move(services.paths)));
  plugins.push_back(make_event_plugin(std::move(services.events)));
  plugins.push_back(make_window_plugin(std::move(services.windows)));
  plugins.push_back(make_webview_plugin(std::move(services.webviews)));
  plugins.push_back(
      make_app_plugin(std::move(services.identity), std::move(services.app_listeners)));
  plugins.push_back(make_resources_plugin(objects.resources));
  plugins.push_back(make_image_plugin({objects.resources, objects.image_decoder}));
  plugins.push_back(
      make_menu_plugin({objects.resources, objects.menu_service, std::move(objects.default_menu),
                        std::move(objects.app_name)}));
  // Registered last; its handle() always returns false, so it answers no page call.
  plugins.push_back(std::make_unique<ChannelPlugin>());
  return plugins;
}

const std::vector<const CommandNamespace*>& catalogued_namespaces() {
  // Built once, on the first call; later calls return the same vector.
  static const std::vector<const CommandNamespace*> spaces = {
      &app_commands(),    &event_commands(),     &image_commands(), &menu_commands(),
      &path_commands(),   &resources_commands(), &tray_commands(),  &webview_commands(),
      &window_commands(), &shell_commands()};
  return spaces;
}

}  // namespace lumivex::shell
