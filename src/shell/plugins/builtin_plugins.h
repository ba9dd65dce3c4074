// The shell's own plug-ins: path, event, window, webview, app, resources,
// image and menu, and the internal channel plug-in, and the command tables of
// every namespace for the permission catalogue. Built on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/page_callbacks.h"
#include "shell/plugin.h"
#include "shell/plugins/app_plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/event_bus.h"
#include "shell/plugins/image_decoder.h"
#include "shell/plugins/listener_table.h"
#include "shell/plugins/menu_service.h"
#include "shell/plugins/path_environment.h"
#include "shell/plugins/resource_table.h"
#include "shell/plugins/webview_service.h"
#include "shell/plugins/window_service.h"

namespace lumivex::shell {

// What the built-in plug-ins are made with: the application's identity and
// the platform's services for each concept (an event bus of its own when
// none is given). A plug-in whose service is missing serves none of its
// commands.
struct BuiltinServices {
  AppIdentity identity;
  // What the path commands read of the process's surroundings.
  std::unique_ptr<PathEnvironment> paths = make_posix_path_environment();
  std::unique_ptr<WindowService> windows;
  std::unique_ptr<WebviewService> webviews;
  // Calls into pages: event handlers, menu item handlers.
  std::shared_ptr<PageCallbackService> callbacks;
  // The page events, shared with the shell's own window events.
  std::shared_ptr<EventBus> events;
  // The application-level listeners.
  std::shared_ptr<ListenerTable> app_listeners;
  // The objects that pages hold (images, menus) and their platform parts.
  // Left empty, a table is made here and decoding and showing menus are
  // refused.
  struct PageObjects {
    std::shared_ptr<ResourceTable> resources;
    std::shared_ptr<ImageDecoderService> image_decoder;
    std::shared_ptr<MenuService> menu_service;
    std::shared_ptr<const MenuNode> default_menu;
    std::string app_name;
  } objects{};
};

// In registration order: the eight built-in plug-ins, then the channel plug-in.
std::vector<std::unique_ptr<Plugin>> make_builtin_plugins(BuiltinServices services);

// The command tables of the catalogued namespaces, in the catalogue's key
// order: core:app, core:event, core:image, core:menu, core:path,
// core:resources, core:tray, core:webview, core:window, shell.
const std::vector<const CommandNamespace*>& catalogued_namespaces();

}  // namespace lumivex::shell
