/*
 * Implements the window plug-in as a table of rows: the window, monitor and pointer queries and a
 * maximise toggle have handlers that call the WindowService, and the other rows are only named.
 * Handlers on one window resolve the target label with window_label and then run their answer
 * through on_window; failed argument checks and text that is not UTF-8 come back as the command's
 * error string. current_monitor picks the monitor that shares the most area with the window's
 * outer rectangle, and monitor_from_point picks the first monitor that contains the point.
 * make_window_plugin and window_commands share ROWS.
 */
#include "shell/plugins/window_plugin.h"

#include <algorithm>
#include <optional>

#include "shell/plugins/command_args.h"
#include "base/utf8_text.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

// The window a command acts on: its `label`, or the caller's window.
ArgResult<std::string> window_label(WindowService& windows, const CommandRequest& request) {
  // labels() is asked on each call, so a label for a window closed since then is refused.
  return CommandArgs(request.command, request.args)
      .target_label("window", request.caller.window, windows.labels());
}

// A monitor as JSON, refused when its name is not UTF-8.
CommandResult monitor_result(const Monitor& monitor) {
  // A monitor without a name passes; only a name that is present is checked before it goes into
  // the answer.
  if (monitor.name && !is_utf8(*monitor.name)) {
    return tl::unexpected(std::string("the monitor's name is not valid UTF-8"));
  }
  return monitor_json(monitor);
}

CommandResult optional_monitor_result(const std::optional<Monitor>& monitor) {
  // No monitor answers JSON null, not an error.
  if (!monitor) return nullptr;
  return monitor_result(*monitor);
}

// The length that [a_start, a_start+a_length) and [b_start, b_start+b_length) share. For example,
// 0+100 and 50+100 share 50, while 0+10 and 20+10 share 0, because the negative end-start is
// clamped.
std::int64_t overlap(std::int64_t a_start, std::int64_t a_length, std::int64_t b_start,
                     std::int64_t b_length) {
  std::int64_t start = std::max(a_start, b_start);
  std::int64_t end = std::min(a_start + a_length, b_start + b_length);
  return std::max<std::int64_t>(0, end - start);
}

// The monitor that holds the largest part of `rect` (the first of equals),
// or none when `rect` lies on no monitor.
std::optional<Monitor> monitor_holding(const std::vector<Monitor>& monitors,
                                       const PhysicalRect& rect) {
  std::optional<Monitor> best;
  std::int64_t best_area = 0;
  for (const Monitor& monitor : monitors) {
    const PhysicalRect& area = monitor.area;
    // The shared area is the x overlap times the y overlap. Take a window at x=900 that is 300
    // wide and 100 tall, and two 1000-square monitors at x=0 and x=1000: it shares 100*100 with
    // the first and 200*100 with the second, so the second is chosen.
    std::int64_t shared =
        overlap(rect.position.x, rect.size.width, area.position.x, area.size.width) *
        overlap(rect.position.y, rect.size.height, area.position.y, area.size.height);
    // Strict ">" keeps the first of equal monitors, and leaves `best` empty when every overlap is
    // zero, as for a zero-sized rect.
    if (shared > best_area) {
      best = monitor;
      best_area = shared;
    }
  }
  return best;
}

// Commands without arguments still take only an object (or nothing).
ArgResult<void> no_arguments(const CommandRequest& request) {
  return CommandArgs(request.command, request.args).check_object();
}

CommandResult get_all_windows(WindowService& windows, const CommandRequest& request) {
  // A JSON array of the labels, in the service's order.
  return no_arguments(request).map([&] { return nlohmann::json(windows.labels()); });
}

// Commands on one window: the label is read, then `answer` runs on it.
template <class Answer>
CommandResult on_window(WindowService& windows, const CommandRequest& request, Answer answer) {
  // `answer` returns a CommandResult of its own and runs only when the label resolved.
  return window_label(windows, request).and_then(answer);
}

CommandResult title(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    std::string text = windows.title(label);
    // A title that is not UTF-8 is refused as an error string instead of going into the JSON
    // answer.
    if (!is_utf8(text)) return tl::unexpected(std::string("the window's title is not valid UTF-8"));
    return text;
  });
}

CommandResult scale_factor(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    return windows.scale_factor(label);
  });
}

CommandResult theme(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    return std::string(theme_name(windows.theme(label)));
  });
}

// The position or the size of the client area (inner) or the whole window
// (outer).
enum class Part { position, size };

// One template serves four rows. The member pointer picks inner_rect or outer_rect, and `part`
// picks which half of the rect is answered; both are fixed at compile time.
template <PhysicalRect (WindowService::*Rect)(std::string_view), Part part>
CommandResult geometry(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    PhysicalRect rect = (windows.*Rect)(label);
    return part == Part::position ? position_json(rect.position) : size_json(rect.size);
  });
}

CommandResult current_monitor(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    // The outer rectangle, frame included, decides the monitor; the answer is null when it lies on
    // none.
    return optional_monitor_result(monitor_holding(windows.monitors(), windows.outer_rect(label)));
  });
}

CommandResult primary_monitor(WindowService& windows, const CommandRequest& request) {
  return no_arguments(request).and_then([&]() -> CommandResult {
    // The first monitor marked primary answers; when none is marked, the answer is JSON null.
    for (const Monitor& monitor : windows.monitors()) {
      if (monitor.primary) return monitor_result(monitor);
    }
    return nullptr;
  });
}

CommandResult available_monitors(WindowService& windows, const CommandRequest& request) {
  return no_arguments(request).and_then([&]() -> CommandResult {
    json list = json::array();
    for (const Monitor& monitor : windows.monitors()) {
      // A single monitor whose name is not UTF-8 fails the whole list with that error.
      auto item = monitor_result(monitor);
      if (!item) return item;
      list.push_back(std::move(*item));
    }
    return list;
  });
}

// {x, y}: physical desktop coordinates.
CommandResult monitor_from_point(WindowService& windows, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  // all_of yields both numbers together only when both are present and valid; otherwise its error
  // is the answer.
  return all_of(args.number("x"), args.number("y")).and_then([&](auto point) -> CommandResult {
    auto [x, y] = point;
    for (const Monitor& monitor : windows.monitors()) {
      // The first monitor whose area contains the point answers; null when the point lies on no
      // monitor.
      if (rect_contains(monitor.area, x, y)) return monitor_result(monitor);
    }
    return nullptr;
  });
}

CommandResult cursor_position(WindowService& windows, const CommandRequest& request) {
  return no_arguments(request).map([&] { return position_json(windows.cursor_position()); });
}

// One handler per WindowState, fixed at compile time; the answer is that state as a JSON bool.
template <WindowState State>
CommandResult is_state(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    return windows.state(label, State);
  });
}

// Maximises or restores the window; a window that cannot be resized stays
// as it is.
CommandResult internal_toggle_maximize(WindowService& windows, const CommandRequest& request) {
  return on_window(windows, request, [&](const std::string& label) -> CommandResult {
    // The new value is the negation of the state read now, and a window that is not resizable gets
    // no call. Since the window manager may apply the change later, a second toggle before then
    // reads the old state again.
    if (windows.state(label, WindowState::resizable)) {
      windows.set_maximized(label, !windows.state(label, WindowState::maximized));
    }
    // Answers null whether or not anything changed.
    return nullptr;
  });
}

// Always an error on this platform; the arguments are not even looked at.
CommandResult activity_name(WindowService&, const CommandRequest&) {
  return tl::unexpected(
      std::string("activity_name names an Android activity; this platform has none"));
}

CommandResult scene_identifier(WindowService&, const CommandRequest&) {
  return tl::unexpected(std::string("scene_identifier names an iOS scene; this platform has none"));
}

using Row = CommandRow<WindowService>;

// The window commands: the default set in its stored order, then the rest.
constexpr Row ROWS[] = {
    {"get_all_windows", true, get_all_windows},
    {"scale_factor", true, scale_factor},
    {"inner_position", true, geometry<&WindowService::inner_rect, Part::position>},
    {"outer_position", true, geometry<&WindowService::outer_rect, Part::position>},
    {"inner_size", true, geometry<&WindowService::inner_rect, Part::size>},
    {"outer_size", true, geometry<&WindowService::outer_rect, Part::size>},
    {"is_fullscreen", true, is_state<WindowState::fullscreen>},
    {"is_minimized", true, is_state<WindowState::minimized>},
    {"is_maximized", true, is_state<WindowState::maximized>},
    {"is_focused", true, is_state<WindowState::focused>},
    {"is_decorated", true, is_state<WindowState::decorated>},
    {"is_resizable", true, is_state<WindowState::resizable>},
    {"is_maximizable", true, is_state<WindowState::maximizable>},
    {"is_minimizable", true, is_state<WindowState::minimizable>},
    {"is_closable", true, is_state<WindowState::closable>},
    {"is_visible", true, is_state<WindowState::visible>},
    {"is_enabled", true, is_state<WindowState::enabled>},
    {"title", true, title},
    {"current_monitor", true, current_monitor},
    {"primary_monitor", true, primary_monitor},
    {"monitor_from_point", true, monitor_from_point},
    {"available_monitors", true, available_monitors},
    {"cursor_position", true, cursor_position},
    {"theme", true, theme},
    {"is_always_on_top", true, is_state<WindowState::always_on_top>},
    {"activity_name", true, activity_name},
    {"scene_identifier", true, scene_identifier},
    {"internal_toggle_maximize", true, internal_toggle_maximize},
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

std::unique_ptr<Plugin> make_window_plugin(std::unique_ptr<WindowService> windows) {
  // Ownership of the service moves into the plug-in.
  return std::make_unique<TablePlugin<WindowService>>("window", ROWS, std::move(windows));
}

const CommandNamespace& window_commands() {
  // Built once on first use; made from the same ROWS as the plug-in, so the catalogue and the
  // served table agree.
  static const CommandNamespace space = command_namespace<WindowService>("core:window", ROWS);
  return space;
}

}  // namespace lumivex::shell
