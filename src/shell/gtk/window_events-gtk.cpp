/*
 * Turns one window's GTK signals into events for that window's listeners on the shell's event bus:
 * geometry changes, focus and blur, scale-factor changes and theme changes. watch_window_events
 * hangs a WindowEventWatch on the window object, and every handler reaches its state through that
 * watch. Configure events go to a coalescer and are flushed by a timer. Scale and theme events are
 * emitted only when the value differs from the last one told. On destroy the watch stops emitting,
 * but it stays alive until the window object is freed.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/desktop_theme.h"
#include "shell/gtk/platform_state-gtk.h"
#include "shell/plugins/event_bus.h"
#include "shell/window_event_coalescer.h"

namespace lumivex::shell {
namespace {

constexpr const char* kWatchKey = "lumivex-window-events";

// What one window's events need: its record, the coalescer of its geometry
// events, the pending timer and what was last told.
struct WindowEventWatch {
  // Once this is null, emit does nothing and on_flush_timer returns without flushing.
  WindowRecord* record = nullptr;  // null once the window is destroyed
  WindowEventCoalescer coalescer;
  // Zero means no flush is pending.
  guint timer = 0;
  GtkSettings* settings = nullptr;
  // These handlers sit on the GtkSettings object rather than on the window, so the destructor
  // disconnects them itself.
  gulong settings_handlers[2] = {0, 0};
  // The last values told. They start from the state read at setup, so only real changes are
  // emitted.
  Theme theme = Theme::light;
  int scale = 1;

  ~WindowEventWatch() {
    if (timer != 0) g_source_remove(timer);
    for (gulong handler : settings_handlers) {
      if (handler != 0) g_signal_handler_disconnect(settings, handler);
    }
  }

  void emit(const char* name, const nlohmann::json& payload) const {
    if (record == nullptr) return;
    const auto& events = record->platform->shell.events;
    if (events) events->emit_to(record->label, name, payload);
  }
};

// Returns the window's origin and size in physical pixels. The origin stays at 0, 0 while the
// window has no GdkWindow. For example, at scale 2 a window of 800×600 at (100, 50) gives 200,
// 100, 1600, 1200.
WindowGeometry geometry_of(GtkWindow* window) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window)); surface != nullptr) {
    gdk_window_get_origin(surface, &x, &y);
  }
  return {std::int64_t{x} * scale, std::int64_t{y} * scale, std::int64_t{width} * scale,
          std::int64_t{height} * scale};
}

gboolean on_flush_timer(gpointer data) {
  auto* watch = static_cast<WindowEventWatch*>(data);
  // The id is cleared first because returning G_SOURCE_REMOVE ends this source, and on_configure
  // may start a new one.
  watch->timer = 0;
  if (watch->record == nullptr) return G_SOURCE_REMOVE;
  for (const auto& event : watch->coalescer.flush(geometry_of(watch->record->window))) {
    watch->emit(event.name.c_str(), event.payload);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* watch = static_cast<WindowEventWatch*>(data);
  // A timer is started only when note_change returns true. The change's events come out of the
  // coalescer when on_flush_timer fires.
  if (watch->coalescer.note_change()) {
    watch->timer = g_timeout_add(static_cast<guint>(WINDOW_EVENT_FLUSH_INTERVAL.count()),
                                 on_flush_timer, watch);
  }
  return FALSE;  // GTK handles the event as well
}

void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* watch = static_cast<WindowEventWatch*>(data);
  bool active = gtk_window_is_active(GTK_WINDOW(window));
  // Sent on every is-active notification, with a null payload.
  watch->emit(active ? "window:focus" : "window:blur", nullptr);
}

void on_scale_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* watch = static_cast<WindowEventWatch*>(data);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  // A notify can arrive without the value changing; such repeats are dropped.
  if (scale == watch->scale) return;
  watch->scale = scale;
  watch->emit("window:scale-changed", {{"scaleFactor", scale}});
}

void on_theme_changed(GObject*, GParamSpec*, gpointer data) {
  auto* watch = static_cast<WindowEventWatch*>(data);
  // Both settings signals lead here, and the theme is read again in full each time, including
  // GTK_THEME.
  Theme theme = gtk_backend::desktop_theme_of(watch->settings);
  if (theme == watch->theme) return;
  watch->theme = theme;
  watch->emit("window:theme-changed", theme_name(theme));
}

// The window record goes on "destroy"; the watch itself only when the
// window object is freed, which may be later.
void on_destroyed(GtkWidget*, gpointer data) {
  auto* watch = static_cast<WindowEventWatch*>(data);
  // The timer is removed now, so no flush runs after the record is gone.
  if (watch->timer != 0) g_source_remove(watch->timer);
  watch->timer = 0;
  // This handler is connected after create_window's destroy handler, so it runs after the record
  // is deleted. It only clears the pointer and never reads it.
  watch->record = nullptr;
}

}  // namespace

namespace gtk_backend {

Theme desktop_theme_of(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  // g_object_get gives a newly allocated copy of the theme name. It is freed only after
  // desktop_theme has used read.
  ThemeSettings read{std::nullopt, prefer_dark != FALSE, name != nullptr ? name : ""};
  // GTK draws with GTK_THEME, when set, instead of its settings.
  const char* override_theme = std::getenv("GTK_THEME");
  // An empty GTK_THEME is treated as unset.
  if (override_theme != nullptr && *override_theme != '\0') read.override_theme = override_theme;
  Theme theme = desktop_theme(read);
  g_free(name);
  return theme;
}

void watch_window_events(WindowRecord& record) {
  auto* watch = new WindowEventWatch();
  watch->record = &record;
  watch->settings = gtk_widget_get_settings(GTK_WIDGET(record.window));
  watch->theme = desktop_theme_of(watch->settings);
  watch->scale = gtk_widget_get_scale_factor(GTK_WIDGET(record.window));
  // The watch goes with the window (and its timer and settings handlers
  // with it).
  g_object_set_data_full(G_OBJECT(record.window), kWatchKey, watch,
                         [](gpointer data) { delete static_cast<WindowEventWatch*>(data); });
  g_signal_connect(record.window, "destroy", G_CALLBACK(on_destroyed), watch);
  g_signal_connect(record.window, "configure-event", G_CALLBACK(on_configure), watch);
  g_signal_connect(record.window, "notify::is-active", G_CALLBACK(on_active_changed), watch);
  g_signal_connect(record.window, "notify::scale-factor", G_CALLBACK(on_scale_changed), watch);
  // The theme name and the dark preference are both watched, because desktop_theme_of reads both
  // of them.
  watch->settings_handlers[0] = g_signal_connect(watch->settings, "notify::gtk-theme-name",
                                                 G_CALLBACK(on_theme_changed), watch);
  watch->settings_handlers[1] =
      g_signal_connect(watch->settings, "notify::gtk-application-prefer-dark-theme",
                       G_CALLBACK(on_theme_changed), watch);
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
