/*
 * Builds a GTK menu bar for each window from the shell's Menu and carries out the predefined
 * actions its items stand for. make_menu_bar turns each Submenu into a top-level item with its own
 * dropdown, and make_item connects each item's "activate" signal to on_activate. on_activate
 * passes the item's action and window, carried in an ItemTarget, to perform_menu_action.
 * Accelerators written as "Modifier+Key" are rewritten by gtk_accelerator into GTK's syntax and
 * registered on the accelerator group the caller passes in. perform_menu_action maps editing
 * actions to WebKit editing commands on the window's web view and window actions to GTK window
 * calls.
 */
#include <string>

#include "shell/platform.h"
#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

// What an item's activate handler needs: one per connected item, deleted by the handler's destroy
// notify when the handler is disconnected.
struct ItemTarget {
  MenuAction action;
  WindowRecord* window;
};

// "Primary+Shift+Z" -> "<Primary><Shift>z".
std::string gtk_accelerator(const MenuItem& item) {
  // The desktop's own full-screen key instead of Control+Command+F.
  if (item.action == MenuAction::toggle_full_screen) return "F11";
  std::string text;
  std::string_view rest = item.accelerator;
  // Each part before a '+' becomes a bracketed modifier, and the last part is the key in lower
  // case: "Primary+Shift+Z" gives "<Primary>", then "<Shift>", then "z". An empty accelerator
  // gives an empty string.
  while (!rest.empty()) {
    std::size_t plus = rest.find('+');
    std::string_view part = rest.substr(0, plus);
    if (plus == std::string_view::npos) {
      for (char c : part) text += static_cast<char>(g_ascii_tolower(c));
      break;
    }
    text += "<" + std::string(part) + ">";
    rest.remove_prefix(plus + 1);
  }
  return text;
}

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

void gtk_backend::perform_menu_action(MenuAction action, WindowRecord& window) {
  PlatformState& platform = *window.platform;
  const AppContext& context = platform.app->context;
  switch (action) {
    case MenuAction::about: {
      std::string version = context.package.version.text();
      gtk_show_about_dialog(window.window, "program-name", context.package.name.c_str(), "version",
                            version.c_str(), nullptr);
      break;
    }
    // Hide iconifies every window in platform.windows, and show_all undoes it by deiconifying the
    // same list.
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
    // These do nothing here: separators are built as separator widgets with no handler, services
    // are filtered out of the bar and hide_others is left insensitive by make_item.
    case MenuAction::separator:
    case MenuAction::services:
    case MenuAction::hide_others:
      break;
  }
}

namespace {

void on_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  gtk_backend::perform_menu_action(target->action, *target->window);
}

GtkWidget* make_item(const MenuItem& item, WindowRecord& window, GtkAccelGroup* accelerators) {
  GtkWidget* widget = gtk_menu_item_new_with_label(item.title.c_str());
  if (item.action == MenuAction::hide_others) {
    // Other applications cannot be hidden from here.
    gtk_widget_set_sensitive(widget, FALSE);
    return widget;
  }
  // The signal owns the target from here: the destroy notify deletes it when the handler is
  // disconnected, at the latest when the widget goes away.
  auto* target = new ItemTarget{item.action, &window};
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_activate), target,
      [](gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); }, GConnectFlags(0));
  if (!item.accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator(item).c_str(), &key, &modifiers);
    // gtk_accelerator_parse leaves key at 0 for a string it cannot read, and then the item gets no
    // shortcut. Full screen always asks for "F11", but only when the item has an accelerator of
    // its own.
    if (key != 0) {
      gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers,
                                 GTK_ACCEL_VISIBLE);
    }
  }
  return widget;
}

}  // namespace

namespace platform {

tl::expected<void, Error> install_menu(AppState&) {
  // This desktop has no application-wide menu bar: every window shows the
  // installed menu in a menu bar of its own (make_menu_bar).
  return {};
}

}  // namespace platform

namespace gtk_backend {

GtkWidget* make_menu_bar(PlatformState& platform, const Menu& menu, WindowRecord& window,
                         GtkAccelGroup* accelerators) {
  // The bar sits in a box of its own, so that a page's menu can take its
  // place later.
  GtkWidget* slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // When adopt_menu_slot takes the box, it is returned empty, and no bar is built here.
  if (adopt_menu_slot(platform, window, slot)) return slot;
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* items = gtk_menu_new();
    // Each dropdown shares the caller's accelerator group, so the shortcuts added by make_item
    // work from the window even while the menu is closed.
    gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
    // There is no services menu on this desktop.
    for (const MenuItem& item : items_without_services(submenu)) {
      gtk_menu_shell_append(GTK_MENU_SHELL(items), item.action == MenuAction::separator
                                                       ? gtk_separator_menu_item_new()
                                                       : make_item(item, window, accelerators));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // With expand and fill off, the bar keeps its natural height at the top of the slot.
  gtk_box_pack_start(GTK_BOX(slot), bar, FALSE, FALSE, 0);
  return slot;
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
