// An in-memory WebviewService for tests of the web-view plug-in: web views
// with their bounds, and an inspector that opens and closes. Use from one
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/webview_service.h"

namespace lumivex::shell {

struct FakeWebview {
  std::string label;
  std::string window_label;
  PhysicalRect bounds;
  bool inspector_open = false;
};

class FakeWebviewService final : public WebviewService {
 public:
  std::vector<FakeWebview> views;
  bool devtools = false;  // whether the build has developer tools

  // The web view labelled `label`; it must be one of `views`.
  FakeWebview& view(std::string_view label);

  std::vector<WebviewEntry> webviews() override;
  PhysicalRect bounds(std::string_view label) override;
  bool has_devtools() override;
  void toggle_devtools(std::string_view label) override;
};

}  // namespace lumivex::shell
