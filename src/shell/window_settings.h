// What a window builder collects: the settings of one window with one web
// view. Plain values; the backend reads them on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/url.h"

namespace lumivex::shell {

struct LogicalSize {  // logical pixels (points)
  double width = 0;
  double height = 0;
};

// A script run at document start, before the page's own scripts.
struct InitializationScript {
  std::string text;
  bool main_frame_only = false;  // true: never injected into frames
};

using DataStoreIdentifier = std::array<std::uint8_t, 16>;

struct WindowSettings {
  std::string label;
  Url page;           // external page address
  std::string title;  // empty: the product name
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool centred = false;
  std::vector<InitializationScript> initialization_scripts;
  std::optional<DataStoreIdentifier> data_store;  // absent: the default store
};

}  // namespace lumivex::shell
