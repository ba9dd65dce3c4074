/*
 * Serves a test's list of FakeWebview records as the WebviewService. Every labelled call goes
 * through view, which aborts the process on an unknown label instead of returning a default, and
 * toggle_devtools flips the record's inspector flag without looking at `devtools`.
 */
#include "shell/plugins/webview_service-fake.h"

#include <algorithm>
#include <cstdlib>

namespace lumivex::shell {

FakeWebview& FakeWebviewService::view(std::string_view label) {
  auto found = std::find_if(views.begin(), views.end(),
                            [&](const FakeWebview& view) { return view.label == label; });
  if (found == views.end()) std::abort();  // the plug-in asked about a web view it was not given
  return *found;
}

std::vector<WebviewEntry> FakeWebviewService::webviews() {
  std::vector<WebviewEntry> all;
  for (const FakeWebview& each : views) all.push_back({each.label, each.window_label});
  return all;
}

PhysicalRect FakeWebviewService::bounds(std::string_view label) { return view(label).bounds; }

bool FakeWebviewService::has_devtools() { return devtools; }

void FakeWebviewService::toggle_devtools(std::string_view label) {
  FakeWebview& target = view(label);
  target.inspector_open = !target.inspector_open;
}

}  // namespace lumivex::shell
