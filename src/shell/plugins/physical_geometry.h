// Positions, sizes and monitors in physical (device) pixels, desktop
// coordinates, as the window and web-view commands report them, with their
// JSON forms: {"x":..,"y":..}, {"width":..,"height":..} and a monitor's
// {"name","position","size","workArea","scaleFactor"}. Plain values; any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lumivex::shell {

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
};

struct Monitor {
  std::optional<std::string> name;  // none when the platform has none
  PhysicalRect area;
  PhysicalRect work_area;  // the part that panels and docks leave free
  double scale_factor = 1;
  bool primary = false;
};

// True when (x, y) lies in `rect`; the right and bottom edges lie outside.
inline bool rect_contains(const PhysicalRect& rect, double x, double y) {
  return x >= static_cast<double>(rect.position.x) &&
         x < static_cast<double>(rect.position.x + rect.size.width) &&
         y >= static_cast<double>(rect.position.y) &&
         y < static_cast<double>(rect.position.y + rect.size.height);
}

inline nlohmann::json position_json(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

inline nlohmann::json size_json(const PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

inline nlohmann::json monitor_json(const Monitor& monitor) {
  nlohmann::json name = nullptr;
  if (monitor.name) name = *monitor.name;
  return {{"name", std::move(name)},
          {"position", position_json(monitor.area.position)},
          {"size", size_json(monitor.area.size)},
          {"workArea",
           {{"position", position_json(monitor.work_area.position)},
            {"size", size_json(monitor.work_area.size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

}  // namespace lumivex::shell
