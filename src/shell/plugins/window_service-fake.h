// An in-memory WindowService for tests of the window plug-in: windows,
// monitors and a pointer that the test sets up and changes at will. Use from
// one thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/window_service.h"

namespace lumivex::shell {

struct FakeWindow {
  std::string label;
  std::string title;
  double scale_factor = 1;
  Theme theme = Theme::light;
  PhysicalRect inner;
  PhysicalRect outer;
  // States not listed are false.
  std::map<WindowState, bool> states;
};

class FakeWindowService final : public WindowService {
 public:
  std::vector<FakeWindow> windows;
  std::vector<Monitor> monitor_list;
  PhysicalPosition cursor;

  // The window labelled `label`; it must be one of `windows`.
  FakeWindow& window(std::string_view label);

  std::vector<std::string> labels() override;
  std::string title(std::string_view label) override;
  double scale_factor(std::string_view label) override;
  Theme theme(std::string_view label) override;
  PhysicalRect inner_rect(std::string_view label) override;
  PhysicalRect outer_rect(std::string_view label) override;
  bool state(std::string_view label, WindowState state) override;
  // Takes effect at once, as if the window manager had done it.
  void set_maximized(std::string_view label, bool maximized) override;
  PhysicalPosition cursor_position() override;
  std::vector<Monitor> monitors() override;
};

}  // namespace lumivex::shell
