// What the web-view plug-in asks of the platform about its web views: the
// narrow interface that its handlers get. The GTK backend implements it in
// gtk/webview_service-gtk.cpp (made by make_gtk_webview_service), tests use
// FakeWebviewService.
//
// Main thread only. Methods that take a label expect one that webviews()
// lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/physical_geometry.h"

namespace lumivex::shell {

struct WebviewEntry {
  std::string label;
  std::string window_label;  // of the window that holds it
};

class WebviewService {
 public:
  virtual ~WebviewService() = default;

  // Every web view, oldest first.
  virtual std::vector<WebviewEntry> webviews() = 0;
  // The web view's area inside its window's client area, physical pixels.
  virtual PhysicalRect bounds(std::string_view label) = 0;
  // False in builds without developer tools.
  virtual bool has_devtools() = 0;
  // Opens the engine's inspector for the web view, or closes it when open.
  // Only called when has_devtools().
  virtual void toggle_devtools(std::string_view label) = 0;
};

}  // namespace lumivex::shell
