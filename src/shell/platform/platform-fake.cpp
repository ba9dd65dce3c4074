/*
 * Each factory method notes its step name, builds the matching fake and keeps a pointer or shared
 * copy for the test before handing the service to the caller. connect stores the ShellConnection
 * so that replace_page can later fire its page_replaced hook as a new document would.
 */
#include "shell/platform/platform-fake.h"

#include <utility>

#include "shell/plugins/image_decoder-fake.h"

namespace lumivex::shell {

std::unique_ptr<WindowService> FakePlatform::make_window_service() {
  steps.emplace_back("window service");
  auto service = std::make_unique<FakeWindowService>();
  // The raw pointer stays valid only while the returned unique_ptr's owner keeps the service; a
  // second call points it at the new one.
  windows = service.get();
  return service;
}

std::unique_ptr<WebviewService> FakePlatform::make_webview_service(bool developer_tools) {
  steps.emplace_back("webview service");
  auto service = std::make_unique<FakeWebviewService>();
  service->devtools = developer_tools;
  webviews = service.get();
  return service;
}

std::shared_ptr<PageCallbackService> FakePlatform::make_page_callbacks() {
  steps.emplace_back("page callbacks");
  callbacks = std::make_shared<FakePageCallbackService>();
  return callbacks;
}

// The callbacks argument is ignored; the fake menu service is built on its own.
std::shared_ptr<MenuService> FakePlatform::make_menu_service(std::shared_ptr<PageCallbackService>) {
  steps.emplace_back("menu service");
  menus = std::make_shared<FakeMenuService>();
  return menus;
}

std::unique_ptr<ImageDecoderService> FakePlatform::make_image_decoder() {
  steps.emplace_back("image decoder");
  return std::make_unique<FakeImageDecoderService>();
}

void FakePlatform::connect(ShellConnection shell) {
  steps.emplace_back("connect");
  connection = std::move(shell);
}

void FakePlatform::replace_page(const std::string& label) {
  // Nothing happens before connect or when no page_replaced hook was set.
  if (connection.page_replaced) connection.page_replaced(label);
}

}  // namespace lumivex::shell
