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

 private:
  ::_XDisplay* display_ = nullptr;
};

}  // namespace lumivex::test
