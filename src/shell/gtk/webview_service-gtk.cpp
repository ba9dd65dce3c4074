// The web-view plug-in's service on GTK: each window's one web view, its
// place in the window and WebKit's inspector. Main thread only.
#include <cstdlib>
#include <memory>

#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

class GtkWebviewService final : public WebviewService {
 public:
  GtkWebviewService(PlatformState& platform, bool developer_tools)
      : platform_(platform), developer_tools_(developer_tools) {}

  std::vector<WebviewEntry> webviews() override {
    std::vector<WebviewEntry> all;
    // Every window holds one web view with the window's label.
    for (const WindowRecord* record : platform_.windows)
      all.push_back({record->label, record->label});
    return all;
  }

  PhysicalRect bounds(std::string_view label) override {
    const WindowRecord& record = find(label);
    GtkWidget* view = GTK_WIDGET(record.webview);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(view, GTK_WIDGET(record.window), 0, 0, &x, &y);
    std::int64_t scale = gtk_widget_get_scale_factor(view);
    return {{x * scale, y * scale},
            {gtk_widget_get_allocated_width(view) * scale,
             gtk_widget_get_allocated_height(view) * scale}};
  }

  bool has_devtools() override { return developer_tools_; }

  void toggle_devtools(std::string_view label) override {
    WebKitWebView* view = find(label).webview;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The inspector has a web view of its own only while it is open.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
      return;
    }
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    webkit_web_inspector_show(inspector);
  }

 private:
  // The plug-in asks only about labels that webviews() gave it.
  const WindowRecord& find(std::string_view label) {
    const WindowRecord* record = gtk_backend::find_window(platform_, label);
    if (record == nullptr) std::abort();
    return *record;
  }

  PlatformState& platform_;
  bool developer_tools_;
};

}  // namespace

std::unique_ptr<WebviewService> make_gtk_webview_service(PlatformState& platform,
                                                         bool developer_tools) {
  return std::make_unique<GtkWebviewService>(platform, developer_tools);
}
}  // namespace lumivex::shell
