#include "shell/plugins/window_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The window commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"get_all_windows", true},
    {"scale_factor", true},
    {"inner_position", true},
    {"outer_position", true},
    {"inner_size", true},
    {"outer_size", true},
    {"is_fullscreen", true},
    {"is_minimized", true},
    {"is_maximized", true},
    {"is_focused", true},
    {"is_decorated", true},
    {"is_resizable", true},
    {"is_maximizable", true},
    {"is_minimizable", true},
    {"is_closable", true},
    {"is_visible", true},
    {"is_enabled", true},
    {"title", true},
    {"current_monitor", true},
    {"primary_monitor", true},
    {"monitor_from_point", true},
    {"available_monitors", true},
    {"cursor_position", true},
    {"theme", true},
    {"is_always_on_top", true},
    {"activity_name", true},
    {"scene_identifier", true},
    {"internal_toggle_maximize", true},
    {"center", false},
    {"close", false},
    {"create", false},
    {"destroy", false},
    {"hide", false},
    {"maximize", false},
    {"minimize", false},
    {"request_user_attention", false},
    {"set_always_on_bottom", false},
    {"set_always_on_top", false},
    {"set_background_color", false},
    {"set_badge_count", false},
    {"set_badge_label", false},
    {"set_closable", false},
    {"set_content_protected", false},
    {"set_cursor_grab", false},
    {"set_cursor_icon", false},
    {"set_cursor_position", false},
    {"set_cursor_visible", false},
    {"set_decorations", false},
    {"set_effects", false},
    {"set_enabled", false},
    {"set_focus", false},
    {"set_focusable", false},
    {"set_fullscreen", false},
    {"set_icon", false},
    {"set_ignore_cursor_events", false},
    {"set_max_size", false},
    {"set_maximizable", false},
    {"set_min_size", false},
    {"set_minimizable", false},
    {"set_overlay_icon", false},
    {"set_position", false},
    {"set_progress_bar", false},
    {"set_resizable", false},
    {"set_shadow", false},
    {"set_simple_fullscreen", false},
    {"set_size", false},
    {"set_size_constraints", false},
    {"set_skip_taskbar", false},
    {"set_theme", false},
    {"set_title", false},
    {"set_title_bar_style", false},
    {"set_visible_on_all_workspaces", false},
    {"show", false},
    {"start_dragging", false},
    {"start_resize_dragging", false},
    {"toggle_maximize", false},
    {"unmaximize", false},
    {"unminimize", false},
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() {
  return std::make_unique<TablePlugin<NoService>>("window", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& window_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:window", ROWS);
  return space;
}

}  // namespace lumivex::shell
