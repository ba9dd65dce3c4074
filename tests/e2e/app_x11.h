// Test support: looking at and acting on the windows of an X display, the
// way a window manager or a user would (Xlib and the XTest extension).
// Use from one test thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace lumivex::test {

struct X11Window {
  unsigned long id = 0;
  int x = 0;  // top-left on the root window
  int y = 0;
  int width = 0;
  int height = 0;
  std::string title;
};

class X11Client {
 public:
  explicit X11Client(const std::string& display_name);
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  bool connected() const { return display_ != nullptr; }

  // Every viewable top-level window.
  std::vector<X11Window> viewable_windows();
  // The viewable top-level windows whose title is `title`.
  std::vector<X11Window> windows_titled(const std::string& title);
  // Waits until `count` such windows are viewable.
  std::vector<X11Window> wait_for_windows(const std::string& title, std::size_t count,
                                          std::chrono::milliseconds timeout);

  // True once the window shows anything but black (it has been painted).
  bool is_painted(const X11Window& window);

  // Asks the window to close, as a window manager's close button does.
  void request_close(const X11Window& window);
  // Moves the pointer into the window and types `key` ("q") with Control held.
  void press_control_key(const X11Window& window, const char* key);
  // Gives `window` the focus and types `key` with the `modifiers` held, each
  // named by its keysym ("Control_L", "Shift_L", "k").
  void press_keys(const X11Window& window, const std::vector<std::string>& modifiers,
                  const std::string& key);

  // Moves the pointer to (x, y) on the root window and clicks button 1.
  void click(int x, int y);

  // The viewable override-redirect windows large enough to hold anything:
  // the menus that are open.
  std::vector<X11Window> open_menus();
  // The open menu shown last, once there is one.
  std::optional<X11Window> wait_for_menu(std::chrono::milliseconds timeout);
  bool wait_for_no_menu(std::chrono::milliseconds timeout);

  // The same with or without a window manager, which puts each client in a
  // frame of its own: the first viewable window at any depth whose title is
  // `title` (or, unless `exact`, starts with it).
  std::optional<X11Window> find_window(const std::string& title, bool exact = true);
  // The window's place on the root window now, and its frame's: the
  // ancestor just below the root (the window itself when not framed).
  X11Window geometry(unsigned long id);
  X11Window frame_geometry(unsigned long id);
  X11Window root_geometry();
  // True once a window manager announces itself on the root window.
  bool window_manager_running();

  void move_pointer(int x, int y);
  // Presses and releases the key of an X keysym name ("F11").
  void press_key(const char* keysym_name);
  void focus(unsigned long id);
  // Moves the keyboard focus away from every window.
  void focus_nothing();
  // Moves or resizes the window directly (as only a window manager should).
  void move_window(unsigned long id, int x, int y);
  void resize_window(unsigned long id, int width, int height);
  // Asks the window manager to minimise the window.
  void iconify(unsigned long id);

 private:
  // The viewable children of the root window that `keep` accepts, given
  // each one's id and whether it is override-redirect.
  template <class Keep>
  std::vector<X11Window> top_levels(Keep keep);

  ::_XDisplay* display_ = nullptr;
};

}  // namespace lumivex::test
