// State and helpers shared by the GTK backend's files. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_state.h"
#include "shell/desktop_theme.h"
#include "shell/page_call_queue.h"

namespace lumivex::shell {

struct PlatformState;
struct PageMenuState;  // page-built menus on screen (plugins/menu_service-gtk.cpp)

struct WindowRecord {
  std::string label;  // of the window and of its web view
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  PlatformState* platform = nullptr;
};

struct PlatformState {
  AppState* app = nullptr;
  std::vector<WindowRecord*> windows;
  std::map<std::string, WebKitWebContext*> web_contexts;  // by data store ("" = default)
  int exit_code = 0;
  PageMenuState* page_menus = nullptr;  // lives until the process ends
  // The calls into pages waiting for the main thread (see
  // page_callbacks-gtk.cpp). The bridge hands a calling page the calls
  // queued for its web view with the answer, and runs the rest after each
  // call (run_page_calls()), so that what a call queued goes out at once.
  std::shared_ptr<PageCallQueue> page_calls;
};

namespace gtk_backend {

// Runs every page call queued so far: one script per web view, evaluated in
// its main frame. Main thread only.
void run_page_calls(PlatformState& platform);

// Ends the event loop; the process then exits with `code`.
void quit_event_loop(PlatformState& platform, int code);

// The window record that a web view belongs to, or null.
WindowRecord* window_of(WebKitWebView* webview);

// The menu bar for one window, acting on that window and its web view.
GtkWidget* make_menu_bar(PlatformState& platform, const Menu& menu, WindowRecord& window,
                         GtkAccelGroup* accelerators);

// The desktop's appearance as GTK draws it for `settings`: its theme name and
// dark preference, or GTK_THEME when set. Both the theme command and the
// "window:theme-changed" event ask this.
Theme desktop_theme_of(GtkSettings* settings);

// Emits the window's own events ("window:resized", "window:moved",
// "window:focus", "window:blur", "window:scale-changed",
// "window:theme-changed") to the listeners of its label, for as long as the
// window lives.
void watch_window_events(WindowRecord& record);

// Performs the platform action of a default menu item in `window`.
void perform_menu_action(MenuAction action, WindowRecord& window);

// Takes `slot`, the box that holds the menu bar of `window`, into the page
// menus' care: true when it was filled with a page's application menu, false
// when the default menu bar goes in.
bool adopt_menu_slot(PlatformState& platform, WindowRecord& window, GtkWidget* slot);

// Adds the bridge's scripts to `content`, the script manager of a web view
// that is being made, and registers the bridge's message handler on it.
// Frames of an origin outside `admissible_origins` (none: any may be
// admitted) refuse their calls themselves.
void add_bridge_scripts(WebKitUserContentManager* content,
                        const std::optional<std::vector<std::string>>& admissible_origins);
// Answers the bridge's messages from the frames of `webview`, whose window
// record is set; `content` is its script manager.
void serve_bridge(WebKitUserContentManager* content, WebKitWebView* webview);

}  // namespace gtk_backend
}  // namespace lumivex::shell
