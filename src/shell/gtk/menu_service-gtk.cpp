// Menus on screen, the default menu and page-built menus alike, drawn from
// their menu objects by one renderer: a window's menu bar sits in a slot box
// (make_menu_slot) that holds the rendering of the menu installed for it.
// Renderings are rebuilt from the menu objects whenever one of them changes,
// each with an accelerator group of its own on its window.
#include <gtk/gtk.h>

#include <map>

#include <fmt/format.h>

#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {

namespace {

// Most menu entries one rendering shows: a menu that reaches one object
// through many paths cannot make the shell build without end.
constexpr int kMaxEntries = 10000;
constexpr int kIconSize = 16;

struct Slot {
  GtkWidget* box = nullptr;
  GtkAccelGroup* accelerators = nullptr;  // of the page rendering shown
  std::shared_ptr<MenuNode> shown;        // null: none
};

}  // namespace

struct PageMenuState {
  PlatformState* platform = nullptr;
  std::shared_ptr<PageCallbackService> callbacks;
  std::shared_ptr<MenuNode> app_menu;  // null: none installed
  std::map<WindowRecord*, Slot> slots;
  GtkWidget* popup = nullptr;  // the context menu shown last
  bool refresh_pending = false;
};

namespace {

struct ItemAction {
  PageMenuState* state;
  WindowRecord* window;
  std::shared_ptr<MenuNode> item;
};

void refresh_soon(PageMenuState& state);

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  MenuNode& item = *action->item;
  if (item.kind == MenuKind::predefined) {
    gtk_backend::perform_menu_action(item.action, *action->window);
    return;
  }
  activate_menu_item(item, action->state->callbacks.get());
  // Other renderings of a Check item show its new state.
  if (item.kind == MenuKind::check) refresh_soon(*action->state);
}

GdkPixbuf* icon_pixbuf(const Image& image) {
  auto* copy = static_cast<guint8*>(g_memdup2(image.rgba.data(), image.rgba.size()));
  GdkPixbuf* full = gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4),
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
  GdkPixbuf* icon = gdk_pixbuf_scale_simple(full, kIconSize, kIconSize, GDK_INTERP_BILINEAR);
  g_object_unref(full);
  return icon;
}

class Renderer {
 public:
  Renderer(PageMenuState& state, WindowRecord& window, GtkAccelGroup* accelerators)
      : state_(state), window_(window), accelerators_(accelerators) {}

  // The items of `menu` appended to `shell`.
  void fill(GtkMenuShell* shell, const MenuNode& menu) {
    if (depth_ >= MAX_MENU_DEPTH) return;
    ++depth_;
    for (const auto& item : shown_items(menu)) {
      if (++entries_ > kMaxEntries) break;
      gtk_menu_shell_append(shell, widget(item));
    }
    --depth_;
  }

 private:
  GtkWidget* widget(const std::shared_ptr<MenuNode>& item) {
    if (item->kind == MenuKind::predefined && item->action == MenuAction::separator) {
      return gtk_separator_menu_item_new();
    }
    GtkWidget* widget = nullptr;
    switch (item->kind) {
      case MenuKind::check:
        widget = gtk_check_menu_item_new_with_label(item->text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked);
        break;
      case MenuKind::icon:
        widget = icon_item(*item);
        break;
      default:
        widget = gtk_menu_item_new_with_label(item->text.c_str());
        break;
    }
    gtk_widget_set_sensitive(widget, item->enabled);
    if (item->holds_items()) {
      GtkWidget* submenu = gtk_menu_new();
      if (accelerators_ != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators_);
      fill(GTK_MENU_SHELL(submenu), *item);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
      return widget;
    }
    if (item->kind == MenuKind::predefined && item->action == MenuAction::hide_others) {
      // Other applications cannot be hidden from here.
      gtk_widget_set_sensitive(widget, FALSE);
      return widget;
    }
    auto* action = new ItemAction{&state_, &window_, item};
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(on_item_activate), action,
        [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags(0));
    if (item->accelerator && accelerators_ != nullptr) add_accelerator(widget, *item->accelerator);
    return widget;
  }

  GtkWidget* icon_item(const MenuNode& item) {
    GtkWidget* widget = gtk_menu_item_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (item.icon != nullptr) {
      GdkPixbuf* pixbuf = icon_pixbuf(*item.icon);
      gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
      g_object_unref(pixbuf);
    }
    GtkWidget* label = gtk_accel_label_new(item.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget), row);
    return widget;
  }

  void add_accelerator(GtkWidget* widget, const Accelerator& accelerator) {
    guint key = gdk_keyval_from_name(accelerator.keysym.c_str());
    if (key == GDK_KEY_VoidSymbol || key == 0) return;
    key = gdk_keyval_to_lower(key);
    int modifiers = 0;
    if (accelerator.control) modifiers |= GDK_CONTROL_MASK;
    if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
    if (accelerator.alt) modifiers |= GDK_MOD1_MASK;
    if (accelerator.super) modifiers |= GDK_SUPER_MASK;
    gtk_widget_add_accelerator(widget, "activate", accelerators_, key,
                               static_cast<GdkModifierType>(modifiers), GTK_ACCEL_VISIBLE);
  }

  PageMenuState& state_;
  WindowRecord& window_;
  GtkAccelGroup* accelerators_;
  int entries_ = 0;
  int depth_ = 0;
};

// Shows `menu` in the slot of `window`, in place of what it showed.
void show_in_slot(PageMenuState& state, WindowRecord& window, Slot& slot,
                  std::shared_ptr<MenuNode> menu) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(slot.box));
  for (GList* child = children; child != nullptr; child = child->next) {
    gtk_widget_destroy(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  if (slot.accelerators != nullptr) {
    gtk_window_remove_accel_group(window.window, slot.accelerators);
    g_object_unref(slot.accelerators);
    slot.accelerators = nullptr;
  }
  slot.shown = std::move(menu);
  if (slot.shown == nullptr) return;
  slot.accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window.window, slot.accelerators);
  GtkWidget* bar = gtk_menu_bar_new();
  Renderer(state, window, slot.accelerators).fill(GTK_MENU_SHELL(bar), *slot.shown);
  gtk_box_pack_start(GTK_BOX(slot.box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(slot.box);
}

void refresh(PageMenuState& state) {
  for (auto& [window, slot] : state.slots) {
    if (slot.shown != nullptr) show_in_slot(state, *window, slot, slot.shown);
  }
}

// Rebuilds the renderings once the current signal is over (a rendering may
// be the one whose item is being activated).
void refresh_soon(PageMenuState& state) {
  if (state.refresh_pending) return;
  state.refresh_pending = true;
  gtk_backend::post_to_main_thread([&state] {
    state.refresh_pending = false;
    refresh(state);
  });
}

void forget_slot(GtkWidget* box, gpointer data) {
  auto& state = *static_cast<PageMenuState*>(data);
  for (auto it = state.slots.begin(); it != state.slots.end(); ++it) {
    if (it->second.box != box) continue;
    if (it->second.accelerators != nullptr) g_object_unref(it->second.accelerators);
    state.slots.erase(it);
    return;
  }
}

class GtkMenuService final : public MenuService {
 public:
  explicit GtkMenuService(PageMenuState& state) : state_(state) {}

  bool has_window(const std::string& label) override {
    return gtk_backend::find_window(*state_.platform, label) != nullptr;
  }

  void show_app_menu(std::shared_ptr<MenuNode> menu) override {
    state_.app_menu = menu;
    for (auto& [window, slot] : state_.slots) show_in_slot(state_, *window, slot, menu);
  }

  void show_window_menu(const std::string& label, std::shared_ptr<MenuNode> menu) override {
    WindowRecord* window = gtk_backend::find_window(*state_.platform, label);
    if (window == nullptr) return;
    if (auto slot = state_.slots.find(window); slot != state_.slots.end()) {
      show_in_slot(state_, *window, slot->second, std::move(menu));
    }
  }

  void menus_changed() override { refresh_soon(state_); }

  tl::expected<void, std::string> popup(const std::string& label, std::shared_ptr<MenuNode> menu,
                                        std::optional<PhysicalPosition> at) override {
    WindowRecord* window = gtk_backend::find_window(*state_.platform, label);
    if (window == nullptr) return tl::unexpected(fmt::format("window `{}` not found", label));
    GtkWidget* view = GTK_WIDGET(window->webview);
    GdkWindow* surface = gtk_widget_get_window(view);
    if (surface == nullptr || !gtk_widget_get_mapped(view)) {
      return tl::unexpected(fmt::format("window `{}` is not shown", label));
    }
    if (state_.popup != nullptr) gtk_widget_destroy(state_.popup);
    GtkWidget* shown = gtk_menu_new();
    state_.popup = shown;
    Renderer(state_, *window, nullptr).fill(GTK_MENU_SHELL(shown), *menu);
    gtk_widget_show_all(shown);
    gtk_menu_attach_to_widget(GTK_MENU(shown), view, nullptr);
    g_signal_connect(shown, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
                       auto& state = *static_cast<PageMenuState*>(data);
                       if (state.popup == gone) state.popup = nullptr;
                     }),
                     &state_);

    GdkRectangle point{0, 0, 1, 1};
    if (at) {
      // Logical pixels from the web view's corner; a view without a window
      // of its own is placed within its parent's.
      int scale = gtk_widget_get_scale_factor(view);
      point.x = static_cast<int>(at->x / scale);
      point.y = static_cast<int>(at->y / scale);
      if (!gtk_widget_get_has_window(view)) {
        GtkAllocation area;
        gtk_widget_get_allocation(view, &area);
        point.x += area.x;
        point.y += area.y;
      }
    }
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (!at && pointer != nullptr) {
      // At the pointer, as it is now over the web view.
      gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
    }
    // The page's call is no input event: a button press of the pointer
    // stands in as the menu's trigger, for its grab.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 3;
    if (pointer != nullptr) gdk_event_set_device(trigger, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(shown), surface, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return {};
  }

 private:
  PageMenuState& state_;
};

}  // namespace

namespace gtk_backend {

GtkWidget* make_menu_slot(PlatformState& platform, WindowRecord& window) {
  GtkWidget* slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  PageMenuState* state = platform.page_menus;
  if (state == nullptr) return slot;
  auto& entry = state->slots[&window];
  entry.box = slot;
  g_signal_connect(slot, "destroy", G_CALLBACK(forget_slot), state);
  if (state->app_menu != nullptr) show_in_slot(*state, window, entry, state->app_menu);
  return slot;
}

}  // namespace gtk_backend

std::shared_ptr<MenuService> make_gtk_menu_service(PlatformState& platform,
                                                   std::shared_ptr<PageCallbackService> callbacks) {
  auto* menus = new PageMenuState();  // lives until the process ends
  menus->platform = &platform;
  menus->callbacks = std::move(callbacks);
  platform.page_menus = menus;
  return std::make_shared<GtkMenuService>(*menus);
}
}  // namespace lumivex::shell
