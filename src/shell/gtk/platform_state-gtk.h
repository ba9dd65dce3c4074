// What the GTK backend's files share: the platform's state (its windows, web
// contexts and page calls, and what the shell connected it to), the makers
// of its services, and the helpers that more than one file uses. The state
// lives until the process ends. Main thread only, except
// post_to_main_thread().
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/desktop_theme.h"
#include "shell/page_call_queue.h"
#include "shell/platform/platform.h"

namespace lumivex::shell {

struct PlatformState;
struct PageMenuState;  // menus on screen (menu_service-gtk.cpp)

struct WindowRecord {
  std::string label;  // of the window and of its web view
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  PlatformState* platform = nullptr;
};

struct PlatformState {
  PlatformSettings settings;
  ShellConnection shell;  // set at the end of the shell's build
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

// The services of the platform over `platform`.
std::unique_ptr<ApplicationService> make_gtk_application_service(PlatformState& platform);
std::unique_ptr<WindowService> make_gtk_window_service(PlatformState& platform);
std::unique_ptr<WebviewService> make_gtk_webview_service(PlatformState& platform,
                                                         bool developer_tools);
// Calls run in the main frame of the registrant's web view (frames of its
// origin register their callbacks there, see BRIDGE_SCRIPT).
std::shared_ptr<PageCallbackService> make_gtk_page_callback_service(PlatformState& platform);
std::shared_ptr<MenuService> make_gtk_menu_service(PlatformState& platform,
                                                   std::shared_ptr<PageCallbackService> callbacks);

namespace gtk_backend {

// Runs `task` on the main thread soon. Callable from any thread.
void post_to_main_thread(std::function<void()> task);

// The window labelled `label`, or null.
WindowRecord* find_window(const PlatformState& platform, std::string_view label);

// Creates a window with one web view and shows it.
tl::expected<void, Error> create_window(PlatformState& platform, const WindowSettings& settings);

// Runs every page call queued so far: one script per web view, evaluated in
// its main frame. Main thread only.
void run_page_calls(PlatformState& platform);

// Ends the event loop; the process then exits with `code`.
void quit_event_loop(PlatformState& platform, int code);

// The window record that a web view belongs to, or null.
WindowRecord* window_of(WebKitWebView* webview);

// The desktop's appearance as GTK draws it for `settings`: its theme name and
// dark preference, or GTK_THEME when set. Both the theme command and the
// "window:theme-changed" event ask this.
Theme desktop_theme_of(GtkSettings* settings);

// Emits the window's own events ("window:resized", "window:moved",
// "window:focus", "window:blur", "window:scale-changed",
// "window:theme-changed") to the listeners of its label, for as long as the
// window lives.
void watch_window_events(WindowRecord& record);

// Performs the platform action of a predefined menu item in `window`.
void perform_menu_action(MenuAction action, WindowRecord& window);

// The box that holds the menu bar of `window`: it shows the application's
// menu (the default menu until a page installs one) and later whatever menu
// is installed for the window.
GtkWidget* make_menu_slot(PlatformState& platform, WindowRecord& window);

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
