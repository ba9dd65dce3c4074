// The platform under the shell, one interface per concept: the application
// and its event loop (ApplicationService), the windows (WindowService), the
// web views (WebviewService), the menus (MenuService), and the ways into
// pages (PageCallbackService) and images (ImageDecoderService) that the plug-ins use. App
// owns one Platform; each part of the shell gets only the service it needs.
// The GTK backend is made by make_gtk_platform (gtk/platform-gtk.h), tests use
// FakePlatform (platform/platform-fake.h).
//
// Made and used on the main thread. connect() is called once, at the end of
// the shell's build, before the event loop runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "shell/app_context_record.h"
#include "shell/call_dispatch.h"
#include "shell/error.h"
#include "shell/page_callbacks.h"
#include "shell/platform/application_service.h"
#include "shell/plugins/event_bus.h"
#include "shell/plugins/image_decoder.h"
#include "shell/plugins/menu_service.h"
#include "shell/plugins/webview_service.h"
#include "shell/plugins/window_service.h"

namespace lumivex::shell {

// What the platform takes from the application context.
struct PlatformSettings {
  std::string product_name;  // the application's name, the windows' default title
  std::string identifier;    // names the folders of the website data stores
  std::string package_name;  // the About dialog's program name and version
  std::string package_version;
  std::optional<WindowIcon> window_icon;
};

PlatformSettings platform_settings(const AppContext& context);

// What the platform calls back into once the shell is built.
struct ShellConnection {
  const CallDispatcher* calls = nullptr;  // the bridge's calls
  // The plug-ins' page scripts, in registration order, injected into every
  // frame after the bridge's.
  std::vector<std::string> page_scripts;
  // Called when a web view's main frame commits a new document (first load,
  // reload, navigation), with the web view's label: what the old page held
  // (callbacks, page objects) is dropped.
  std::function<void(const std::string& webview_label)> page_replaced;
  // The page events; the platform emits the windows' own events there.
  std::shared_ptr<EventBus> events;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual ApplicationService& application() = 0;
  // The built-in plug-ins' services, each made once while the shell is built.
  virtual std::unique_ptr<WindowService> make_window_service() = 0;
  // Developer tools open only when `developer_tools` is set.
  virtual std::unique_ptr<WebviewService> make_webview_service(bool developer_tools) = 0;
  // Calls into pages; the object may be used from any thread.
  virtual std::shared_ptr<PageCallbackService> make_page_callbacks() = 0;
  // Menus on screen; their items call the page's handlers through
  // `callbacks`.
  virtual std::shared_ptr<MenuService> make_menu_service(
      std::shared_ptr<PageCallbackService> callbacks) = 0;
  virtual std::unique_ptr<ImageDecoderService> make_image_decoder() = 0;

  virtual void connect(ShellConnection connection) = 0;
};

// Makes the platform of an application with `settings`, or says why it
// cannot be had (no display).
using PlatformFactory =
    std::function<tl::expected<std::unique_ptr<Platform>, Error>(PlatformSettings settings)>;

}  // namespace lumivex::shell
