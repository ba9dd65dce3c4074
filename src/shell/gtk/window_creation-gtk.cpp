// Windows on GTK: each a toplevel window with its menu slot above one WebKit
// web view, which gets the bridge, the plug-ins' scripts and the window's own
// at document start, and the web context of its website data store.
#include <cmath>

#include <fmt/format.h>

#include "base/fatal.h"
#include "shell/data_store.h"
#include "shell/gtk/platform_state-gtk.h"
#include "shell/window_placement.h"

namespace lumivex::shell {
namespace {

// Each web view carries its WindowRecord under this key. window_of reads it back, and
// on_window_destroyed clears it before the record is deleted, so a lookup never returns a freed
// record.
constexpr const char* kWindowRecordKey = "lumivex-window-record";

// One web context per website data store, so that every web view of a store
// shares its cookies and storage.
WebKitWebContext* web_context_for(PlatformState& platform,
                                  const std::optional<DataStoreIdentifier>& store) {
  // A store maps to its uuid text. Every window without a data store maps to one and the same key,
  // so all of them share one context.
  std::string key = store ? uuid_text(*store) : std::string();
  // Contexts are made once per key and kept in platform.web_contexts, so later windows with the
  // same store reuse the first one.
  if (auto found = platform.web_contexts.find(key); found != platform.web_contexts.end()) {
    return found->second;
  }
  WebKitWebContext* context = nullptr;
  if (store) {
    // The store's folders are derived from the user's data and cache directories, the application
    // identifier and the store, so each store gets folders of its own.
    DataStoreFolders folders = data_store_folders(g_get_user_data_dir(), g_get_user_cache_dir(),
                                                  platform.settings.identifier, *store);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                        "base-cache-directory", folders.cache.c_str(), nullptr);
    // Without a data manager the store cannot be honoured, so the process stops rather than
    // falling back to a shared context.
    if (data == nullptr) {
      unrecoverable_stop(fmt::format("no website data store for {}", key));
    }
    context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the manager, so the one from
    // webkit_website_data_manager_new is released here.
    g_object_unref(data);
    // Cookies are written to an SQLite file in the store's data folder, so they persist between
    // runs of the application.
    std::string cookies = folders.data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    // With no store, the context uses WebKit's default storage.
    context = webkit_web_context_new();
  }
  // Recorded before returning, so the next window with this store takes the branch at the lookup
  // above.
  platform.web_contexts.emplace(key, context);
  return context;
}

// The text is copied into a std::string because a string_view need not end in a NUL.
// main_frame_only picks injection into the top frame only or into every frame, and every script
// runs at document start.
void add_script(WebKitUserContentManager* content, std::string_view text, bool main_frame_only) {
  std::string owned(text);
  WebKitUserScript* script =
      webkit_user_script_new(owned.c_str(),
                             main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                             : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager keeps its own reference, so the local one is dropped.
  webkit_user_script_unref(script);
}

// Centres on the primary monitor, or else on monitor 0. With no monitor at all, placement is left
// to the window manager. The work area is turned into physical pixels, the window is centred
// there, and the corner is converted back to logical pixels. For example, at scale 2 a corner at
// physical x 1121 gives 1121 / 2 = 560.5, which rounds to 561.
void place_centred(GtkWindow* window, const WindowSettings& settings) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  int scale = gdk_monitor_get_scale_factor(monitor);
  // A scale of zero would divide by zero in the conversion at the end.
  if (scale <= 0) unrecoverable_stop(fmt::format("invalid monitor scale factor {}", scale));
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  PixelRect area{std::int64_t{work.x} * scale, std::int64_t{work.y} * scale,
                 std::int64_t{work.width} * scale, std::int64_t{work.height} * scale};
  LogicalSize inner = settings.inner_size;
  // Centring uses the size raised to the minimum, the same floor that the geometry hints in
  // create_window enforce.
  if (settings.min_inner_size) {
    inner.width = std::max(inner.width, settings.min_inner_size->width);
    inner.height = std::max(inner.height, settings.min_inner_size->height);
  }
  PixelPoint corner =
      centre_in_area(area, std::llround(inner.width * scale), std::llround(inner.height * scale));
  gtk_window_move(window, static_cast<int>(std::lround(static_cast<double>(corner.x) / scale)),
                  static_cast<int>(std::lround(static_cast<double>(corner.y) / scale)));
}

// The record is erased from the list and unhooked from the web view before it is freed, so neither
// a search of platform.windows nor window_of can reach it afterwards.
void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  PlatformState& platform = *record->platform;
  std::erase(platform.windows, record);
  g_object_set_data(G_OBJECT(record->webview), kWindowRecordKey, nullptr);
  delete record;
  // The last window gone, the application ends with exit status 0.
  if (platform.windows.empty()) gtk_backend::quit_event_loop(platform, 0);
}

// A new document in the main frame: tell those who keep state per page.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a commit means the old document has been replaced; started, redirected and finished loads
  // are ignored.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* record = static_cast<WindowRecord*>(data);
  PlatformState& platform = *record->platform;
  // The calls still queued for the old page go with it.
  if (platform.page_calls) platform.page_calls->drop(record->label);
  if (platform.shell.page_replaced) platform.shell.page_replaced(record->label);
}

// Printing is never started by a page: window.print() in any frame of the
// web view does nothing, as in the target platform's web view, so no page can
// put up a modal print dialog.
gboolean on_print_requested(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  return gdk_pixbuf_new_from_data(const_cast<guchar*>(icon.pixels), GDK_COLORSPACE_RGB, TRUE, 8,
                                  static_cast<int>(icon.width), static_cast<int>(icon.height),
                                  static_cast<int>(icon.width * 4), nullptr, nullptr);
}

}  // namespace

namespace gtk_backend {

// Returns null for a web view that create_window did not make, and for one whose window has been
// destroyed.
WindowRecord* window_of(WebKitWebView* webview) {
  return static_cast<WindowRecord*>(g_object_get_data(G_OBJECT(webview), kWindowRecordKey));
}

tl::expected<void, Error> create_window(PlatformState& platform, const WindowSettings& settings) {
  // A duplicate label is rejected before anything is created, so a failure leaves no context,
  // widget or record behind.
  if (find_window(platform, settings.label) != nullptr) {
    return tl::unexpected(
        Error{fmt::format("a window with label `{}` already exists", settings.label)});
  }
  WebKitWebContext* context = web_context_for(platform, settings.data_store);

  // Scripts at document start: the bridge first, then the plug-ins' scripts,
  // then the window's own.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const CallDispatcher* calls = platform.shell.calls;
  // Without a call dispatcher the bridge scripts get no admissible origins.
  add_bridge_scripts(content, calls != nullptr ? calls->admissible_origins() : std::nullopt);
  for (const std::string& script : platform.shell.page_scripts) {
    // Empty plug-in scripts are skipped. The window's own scripts below are added as given.
    if (!script.empty()) add_script(content, script, false);
  }
  for (const auto& script : settings.initialization_scripts) {
    add_script(content, script.text, script.main_frame_only);
  }
  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", content, nullptr));
  // Returning TRUE from the handler stops the print signal, so no print dialog opens.
  g_signal_connect(webview, "print", G_CALLBACK(on_print_requested), nullptr);

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // An empty title falls back to the product name.
  std::string title = settings.title.empty() ? platform.settings.product_name : settings.title;
  gtk_window_set_title(window, title.c_str());
  // GTK sizes are whole logical pixels, so the logical size is rounded; for example, 799.6 becomes
  // 800.
  gtk_window_set_default_size(window, static_cast<int>(std::lround(settings.inner_size.width)),
                              static_cast<int>(std::lround(settings.inner_size.height)));
  if (settings.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(std::lround(settings.min_inner_size->width));
    geometry.min_height = static_cast<int>(std::lround(settings.min_inner_size->height));
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, settings.resizable);
  if (const auto& icon = platform.settings.window_icon; icon && icon->pixels != nullptr) {
    GdkPixbuf* pixbuf = icon_pixbuf(*icon);
    gtk_window_set_icon(window, pixbuf);
    gtk_window_set_default_icon(pixbuf);  // also the About dialog's logo
    g_object_unref(pixbuf);
  }

  // The record is owned by this window from here on, and on_window_destroyed deletes it.
  auto* record = new WindowRecord{settings.label, window, webview, &platform};
  // The record is attached before serve_bridge and before any page is loaded.
  g_object_set_data(G_OBJECT(webview), kWindowRecordKey, record);
  serve_bridge(content, webview);
  // The web view took the content manager as a construct property and holds it, so this reference
  // is released.
  g_object_unref(content);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The menu slot takes only its natural height at the top, and the web view expands to fill the
  // rest of the column.
  gtk_box_pack_start(GTK_BOX(column), make_menu_slot(platform, *record), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(webview), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);

  if (settings.centred) place_centred(window, settings);
  // The record joins platform.windows before the destroy handler is connected, so that handler
  // always has an entry to erase.
  platform.windows.push_back(record);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), record);
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), record);
  watch_window_events(*record);

  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(webview));
  // The page is loaded last, after the load-changed handler is connected, so the first commit
  // reaches on_load_changed.
  webkit_web_view_load_uri(webview, settings.page.href().c_str());
  return {};
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
