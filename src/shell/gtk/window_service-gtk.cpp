// The window plug-in's service on GTK: windows by their records in the
// platform state, monitors and the pointer from GDK. GDK measures in logical
// pixels; every value is multiplied by the scale factor of its window or
// monitor to give physical pixels. On X11 a window's place is read from the
// X server itself, exact to the pixel where GDK would round it to logical
// pixels. Main thread only.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "shell/gtk/platform_state-gtk.h"

// Last: Xlib's macros (None, True, Status, ...) must not meet the headers above.
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

namespace lumivex::shell {
namespace {

PhysicalRect physical(const GdkRectangle& logical, std::int64_t scale) {
  return {{logical.x * scale, logical.y * scale}, {logical.width * scale, logical.height * scale}};
}

#ifdef GDK_WINDOWING_X11

// The X window's area on the root window, or none when it cannot be had.
std::optional<PhysicalRect> x11_area(Display* display, ::Window window) {
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
    return std::nullopt;
  }
  if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return PhysicalRect{{x, y}, {width, height}};
}

// The client area of a toplevel X window.
std::optional<PhysicalRect> x11_client_area(GdkWindow* surface) {
  if (!GDK_IS_X11_WINDOW(surface)) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(surface);
  gdk_x11_display_error_trap_push(display);
  auto area = x11_area(GDK_WINDOW_XDISPLAY(surface), GDK_WINDOW_XID(surface));
  gdk_x11_display_error_trap_pop_ignored(display);
  return area;
}

// The frame's area, as the window manager announces its frame's edges
// (_NET_FRAME_EXTENTS: left, right, top, bottom), or else the outermost
// window that holds the client below the root (the client itself when no
// window manager has framed it).
std::optional<PhysicalRect> x11_frame_area(GdkWindow* surface) {
  if (!GDK_IS_X11_WINDOW(surface)) return std::nullopt;
  auto client = x11_client_area(surface);
  if (!client) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(surface);
  Display* xdisplay = GDK_WINDOW_XDISPLAY(surface);
  ::Window window = GDK_WINDOW_XID(surface);
  gdk_x11_display_error_trap_push(display);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<PhysicalRect> frame;
  if (XGetWindowProperty(xdisplay, window,
                         gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* edges = reinterpret_cast<const long*>(data);
    frame = PhysicalRect{
        {client->position.x - edges[0], client->position.y - edges[2]},
        {client->size.width + edges[0] + edges[1], client->size.height + edges[2] + edges[3]}};
  }
  if (data != nullptr) XFree(data);
  while (!frame) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(xdisplay, window, &root, &parent, &children, &child_count) == 0) break;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) {
      frame = x11_area(xdisplay, window);
      break;
    }
    window = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return frame;
}

#endif

class GtkWindowService final : public WindowService {
 public:
  explicit GtkWindowService(PlatformState& platform) : platform_(platform) {}

  std::vector<std::string> labels() override {
    std::vector<std::string> all;
    for (const WindowRecord* record : platform_.windows) all.push_back(record->label);
    return all;
  }

  std::string title(std::string_view label) override {
    const char* text = gtk_window_get_title(window(label));
    return text != nullptr ? text : "";
  }

  double scale_factor(std::string_view label) override {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window(label)));
  }

  Theme theme(std::string_view label) override {
    return gtk_backend::desktop_theme_of(gtk_widget_get_settings(GTK_WIDGET(window(label))));
  }

  PhysicalRect inner_rect(std::string_view label) override {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window(label)));
    if (surface == nullptr) return {};
#ifdef GDK_WINDOWING_X11
    if (auto exact = x11_client_area(surface)) return *exact;
#endif
    GdkRectangle area{};
    gdk_window_get_origin(surface, &area.x, &area.y);
    gdk_window_get_geometry(surface, nullptr, nullptr, &area.width, &area.height);
    return physical(area, gdk_window_get_scale_factor(surface));
  }

  PhysicalRect outer_rect(std::string_view label) override {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window(label)));
    if (surface == nullptr) return {};
#ifdef GDK_WINDOWING_X11
    if (auto exact = x11_frame_area(surface)) return *exact;
#endif
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    return physical(frame, gdk_window_get_scale_factor(surface));
  }

  bool state(std::string_view label, WindowState state) override {
    GtkWindow* gtk_window = window(label);
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    GdkWindowState states = surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
    switch (state) {
      case WindowState::always_on_top:
        return (states & GDK_WINDOW_STATE_ABOVE) != 0;
      case WindowState::closable:
        return gtk_window_get_deletable(gtk_window);
      case WindowState::decorated:
        return gtk_window_get_decorated(gtk_window);
      case WindowState::enabled:
        return gtk_widget_get_sensitive(GTK_WIDGET(gtk_window));
      case WindowState::focused:
        return gtk_window_is_active(gtk_window);
      case WindowState::fullscreen:
        return (states & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      case WindowState::maximizable:
        // Window managers offer maximising for the windows that can be resized.
        return gtk_window_get_resizable(gtk_window);
      case WindowState::maximized:
        return (states & GDK_WINDOW_STATE_MAXIMIZED) != 0;
      case WindowState::minimizable:
        // ... and minimising for every normal window.
        return gtk_window_get_type_hint(gtk_window) == GDK_WINDOW_TYPE_HINT_NORMAL;
      case WindowState::minimized:
        return (states & GDK_WINDOW_STATE_ICONIFIED) != 0;
      case WindowState::resizable:
        return gtk_window_get_resizable(gtk_window);
      case WindowState::visible:
        return gtk_widget_get_visible(GTK_WIDGET(gtk_window));
    }
    return false;
  }

  void set_maximized(std::string_view label, bool maximized) override {
    if (maximized) {
      gtk_window_maximize(window(label));
    } else {
      gtk_window_unmaximize(window(label));
    }
  }

  PhysicalPosition cursor_position() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer == nullptr) return {};
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
    double scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    return {std::llround(x * scale), std::llround(y * scale)};
  }

  std::vector<Monitor> monitors() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<Monitor> all;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle area{}, work{};
      gdk_monitor_get_geometry(monitor, &area);
      gdk_monitor_get_workarea(monitor, &work);
      Monitor entry;
      if (const char* model = gdk_monitor_get_model(monitor)) entry.name = model;
      entry.area = physical(area, scale);
      entry.work_area = physical(work, scale);
      entry.scale_factor = scale;
      entry.primary = monitor == primary;
      all.push_back(std::move(entry));
    }
    return all;
  }

 private:
  // The plug-in asks only about labels that labels() gave it.
  GtkWindow* window(std::string_view label) {
    const WindowRecord* record = gtk_backend::find_window(platform_, label);
    if (record == nullptr) std::abort();
    return record->window;
  }

  PlatformState& platform_;
};

}  // namespace

std::unique_ptr<WindowService> make_gtk_window_service(PlatformState& platform) {
  return std::make_unique<GtkWindowService>(platform);
}
}  // namespace lumivex::shell
