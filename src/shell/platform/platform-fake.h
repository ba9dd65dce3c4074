// An in-memory Platform for tests of App and its builder: its services are
// the fakes (FakeApplicationService, FakeWindowService, FakeWebviewService,
// FakePageCallbackService, FakeMenuService, FakeImageDecoderService), kept here for
// the test to look at, and it notes what it was asked for, in order. Use from
// one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/page_callbacks-fake.h"
#include "shell/platform/application_service-fake.h"
#include "shell/platform/platform.h"
#include "shell/plugins/menu_service-fake.h"
#include "shell/plugins/webview_service-fake.h"
#include "shell/plugins/window_service-fake.h"

namespace lumivex::shell {

class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(PlatformSettings settings = {}) : settings(std::move(settings)) {}

  PlatformSettings settings;  // as the factory got them
  // "window service", "webview service", "page callbacks", "menu service",
  // "image decoder" and "connect", as they were asked for; a test may add
  // steps of its own.
  std::vector<std::string> steps;
  FakeApplicationService application_service;
  // What was made; the services are owned by the plug-ins that got them.
  FakeWindowService* windows = nullptr;
  FakeWebviewService* webviews = nullptr;
  std::shared_ptr<FakePageCallbackService> callbacks;
  std::shared_ptr<FakeMenuService> menus;
  ShellConnection connection;

  ApplicationService& application() override { return application_service; }
  std::unique_ptr<WindowService> make_window_service() override;
  std::unique_ptr<WebviewService> make_webview_service(bool developer_tools) override;
  std::shared_ptr<PageCallbackService> make_page_callbacks() override;
  std::shared_ptr<MenuService> make_menu_service(
      std::shared_ptr<PageCallbackService> callbacks) override;
  std::unique_ptr<ImageDecoderService> make_image_decoder() override;
  void connect(ShellConnection connection) override;

  // What a new document in web view `label` does on the desktop.
  void replace_page(const std::string& label);
};

}  // namespace lumivex::shell
