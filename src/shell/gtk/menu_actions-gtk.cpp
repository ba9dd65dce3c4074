// The platform actions of predefined menu items on GTK, for the default menu
// and page menus alike.
#include <string>

#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

// Runs a WebKit editing command in the window's web view, where it acts on the page's current
// selection or focus.
void edit(WindowRecord& window, const char* command) {
  webkit_web_view_execute_editing_command(window.webview, command);
}

void toggle_full_screen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realized has no GdkWindow, so it counts as not full screen and is made full
  // screen.
  bool full = surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
  if (full) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace

// Each action becomes one GTK window call or one WebKit editing command. Hide and show_all act on
// every window in platform.windows, and the rest act only on `window`.
void gtk_backend::perform_menu_action(MenuAction action, WindowRecord& window) {
  PlatformState& platform = *window.platform;
  switch (action) {
    case MenuAction::about: {
      // The name and version come from the settings given when the platform was made.
      const PlatformSettings& settings = platform.settings;
      gtk_show_about_dialog(window.window, "program-name", settings.package_name.c_str(), "version",
                            settings.package_version.c_str(), nullptr);
      break;
    }
    case MenuAction::hide:
      // No application-wide hiding on this desktop: every window is iconified.
      for (WindowRecord* each : platform.windows) gtk_window_iconify(each->window);
      break;
    case MenuAction::quit:
      gtk_backend::quit_event_loop(platform, 0);
      break;
    case MenuAction::close_window:
      gtk_window_close(window.window);
      break;
    case MenuAction::undo:
      edit(window, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case MenuAction::redo:
      edit(window, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case MenuAction::cut:
      edit(window, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MenuAction::copy:
      edit(window, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MenuAction::paste:
      edit(window, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case MenuAction::select_all:
      edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case MenuAction::toggle_full_screen:
      toggle_full_screen(window.window);
      break;
    case MenuAction::minimize:
      gtk_window_iconify(window.window);
      break;
    // Zoom toggles between maximized and restored.
    case MenuAction::zoom:
      if (gtk_window_is_maximized(window.window)) {
        gtk_window_unmaximize(window.window);
      } else {
        gtk_window_maximize(window.window);
      }
      break;
    case MenuAction::show_all:
      for (WindowRecord* each : platform.windows) gtk_window_deiconify(each->window);
      break;
    // These actions do nothing on this desktop.
    case MenuAction::separator:
    case MenuAction::services:
    case MenuAction::hide_others:
      break;
  }
}

}  // namespace lumivex::shell
