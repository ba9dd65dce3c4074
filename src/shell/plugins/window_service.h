// What the window plug-in asks of the platform about its windows, the
// monitors and the pointer: the narrow interface that its handlers get. The
// GTK backend implements it in gtk/window_service-gtk.cpp (made by
// make_gtk_window_service), tests use FakeWindowService.
//
// Main thread only. Methods that take a label expect one that labels()
// lists; positions and sizes are physical pixels in desktop coordinates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/desktop_theme.h"
#include "shell/plugins/physical_geometry.h"

namespace lumivex::shell {

// A window's states as the window commands report them.
enum class WindowState {
  always_on_top,
  closable,
  decorated,
  enabled,
  focused,
  fullscreen,
  maximizable,
  maximized,
  minimizable,
  minimized,
  resizable,
  visible,
};

class WindowService {
 public:
  virtual ~WindowService() = default;

  // The labels of the open windows, oldest first.
  virtual std::vector<std::string> labels() = 0;

  virtual std::string title(std::string_view label) = 0;
  // Physical pixels per logical pixel.
  virtual double scale_factor(std::string_view label) = 0;
  virtual Theme theme(std::string_view label) = 0;
  // The client area: what the application draws, without the window
  // manager's frame.
  virtual PhysicalRect inner_rect(std::string_view label) = 0;
  // The whole window, the window manager's frame included.
  virtual PhysicalRect outer_rect(std::string_view label) = 0;
  // The state as the platform knows it now.
  virtual bool state(std::string_view label, WindowState state) = 0;
  // Asks for the window to be maximised or restored; the window manager
  // does it, possibly later.
  virtual void set_maximized(std::string_view label, bool maximized) = 0;

  // The pointer on the desktop.
  virtual PhysicalPosition cursor_position() = 0;
  // Every monitor, in the platform's order.
  virtual std::vector<Monitor> monitors() = 0;
};

}  // namespace lumivex::shell
