// Test support: the X server's own account of a client window, and the
// pointer, keyboard and window-manager requests with which a test changes
// it (Xlib and the XTest extension). Works with and without a window
// manager: a client window is found by its title anywhere in the window
// tree, and its frame is the ancestor just below the root. Use from one
// test thread.
#pragma once

#include <optional>
#include <string>

struct _XDisplay;

namespace lumivex::test {

struct X11Rect {
  int x = 0;  // top-left on the root window
  int y = 0;
  int width = 0;
  int height = 0;
};

class X11Probe {
 public:
  explicit X11Probe(const std::string& display_name);
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  bool connected() const { return display_ != nullptr; }

  // The first viewable window whose title starts with `title` (the whole
  // title when `exact`), searched depth first from the root.
  std::optional<unsigned long> find_window(const std::string& title, bool exact = true);
  // The window's place on the root window, and that of its frame (the
  // window itself when no window manager has framed it).
  X11Rect geometry(unsigned long window);
  X11Rect frame_geometry(unsigned long window);
  X11Rect root_geometry();
  // True once a window manager announces itself on the root window.
  bool window_manager_running();

  void move_pointer(int x, int y);
  // Presses and releases the key named by its X keysym name ("F11").
  void press_key(const char* keysym_name);
  // Moves the keyboard focus away from every window.
  void focus_nothing();
  void focus(unsigned long window);
  // Moves or resizes the window directly (without a window manager).
  void move_window(unsigned long window, int x, int y);
  void resize_window(unsigned long window, int width, int height);
  // Asks the window manager to minimise the window.
  void iconify(unsigned long window);

 private:
  unsigned long frame_of(unsigned long window);

  ::_XDisplay* display_ = nullptr;
};

}  // namespace lumivex::test
