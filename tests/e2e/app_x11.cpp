/*
 * Inspects and drives the windows of an X display for end-to-end tests through Xlib and XTest,
 * over one connection opened by the constructor. top_levels filters the root's direct children,
 * while find_window searches every depth, so a client inside a window manager frame is still
 * found. Actions send client messages, fake input or direct requests; those ending in XSync wait
 * until the server has handled them, those ending in XFlush only send.
 */
#include "e2e/app_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <vector>

#include "e2e/app_process.h"

namespace lumivex::test {
namespace {

std::string title_of(Display* display, Window window) {
  XTextProperty property;
  if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return {};
  std::string title(reinterpret_cast<const char*>(property.value), property.nitems);
  XFree(property.value);
  return title;
}

// A failed query gives an empty list, so the search treats that window as a leaf.
std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return found;
  found.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return found;
}

// Pre-order: each viewable child is tested, then its subtree searched, before the next sibling; an
// unmapped or unreadable child is skipped with its whole subtree.
std::optional<Window> search(Display* display, Window window, const std::string& title,
                             bool exact) {
  for (Window child : children_of(display, window)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, child, &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    std::string name = title_of(display, child);
    // Without exact an empty title never matches; with exact, "" matches any untitled viewable
    // window, since title_of returns empty for those.
    if (exact ? name == title : name.rfind(title, 0) == 0 && !title.empty()) return child;
    if (auto inside = search(display, child, title, exact)) return inside;
  }
  return std::nullopt;
}

// Windows come and go while a test acts on them (a window closes between two
// key presses): a request on a window that is gone is not a test failure, so
// protocol errors are ignored instead of ending the test process.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Client::X11Client(const std::string& display_name) {
  // The handler is process-wide and set before the connection opens, so errors on any connection
  // in the process are ignored.
  XSetErrorHandler(ignore_error);
  display_ = XOpenDisplay(display_name.c_str());
}

X11Client::~X11Client() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Only direct children of the root are listed, so a client reparented into a frame is not among
// them; find_window searches deeper.
template <class Keep>
std::vector<X11Window> X11Client::top_levels(Keep keep) {
  std::vector<X11Window> found;
  if (display_ == nullptr) return found;
  Window root = DefaultRootWindow(display_);
  Window parent_return, root_return;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, root, &root_return, &parent_return, &children, &count) == 0) {
    return found;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    if (!keep(children[i], attributes.override_redirect != 0, attributes)) continue;
    int x = 0, y = 0;
    Window child;
    // Translating the window's (0, 0) gives its top-left on the root.
    XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
    found.push_back(
        {children[i], x, y, attributes.width, attributes.height, title_of(display_, children[i])});
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::vector<X11Window> X11Client::windows_titled(const std::string& title) {
  return top_levels([&](Window window, bool, const XWindowAttributes&) {
    return title_of(display_, window) == title;
  });
}

std::vector<X11Window> X11Client::open_menus() {
  return top_levels([](Window, bool override_redirect, const XWindowAttributes& attributes) {
    return override_redirect && attributes.width >= 8 && attributes.height >= 8;
  });
}

std::optional<X11Window> X11Client::wait_for_menu(std::chrono::milliseconds timeout) {
  std::optional<X11Window> menu;
  poll_until(
      [&] {
        auto open = open_menus();
        // XQueryTree lists children bottom to top, so back() is the topmost open menu.
        if (!open.empty()) menu = open.back();
        return menu.has_value();
      },
      timeout);
  return menu;
}

bool X11Client::wait_for_no_menu(std::chrono::milliseconds timeout) {
  return poll_until([&] { return open_menus().empty(); }, timeout);
}

std::vector<X11Window> X11Client::viewable_windows() {
  return top_levels([](Window, bool, const XWindowAttributes&) { return true; });
}

std::vector<X11Window> X11Client::wait_for_windows(const std::string& title, std::size_t count,
                                                   std::chrono::milliseconds timeout) {
  std::vector<X11Window> found;
  poll_until(
      [&] {
        found = windows_titled(title);
        // The last poll's list is returned even on timeout, so it may hold fewer than count
        // windows; more than count also ends the wait.
        return found.size() >= count;
      },
      timeout);
  return found;
}

// Samples one pixel in every 8 each way and stops at the first whose low 24 colour bits are not
// zero; a 1280 x 840 window has 160 x 105 = 16800 sample points. A null image gives false.
bool X11Client::is_painted(const X11Window& window) {
  XImage* image = XGetImage(display_, window.id, 0, 0, static_cast<unsigned>(window.width),
                            static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool painted = false;
  for (int y = 0; y < window.height && !painted; y += 8) {
    for (int x = 0; x < window.width && !painted; x += 8) {
      painted = (XGetPixel(image, x, y) & 0xffffff) != 0;
    }
  }
  XDestroyImage(image);
  return painted;
}

// WM_PROTOCOLS carrying WM_DELETE_WINDOW is the ICCCM close request; it goes straight to the
// client window, so no window manager is needed.
void X11Client::request_close(const X11Window& window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window.id, False, NoEventMask, &event);
  XFlush(display_);
}

// The pointer goes to the centre, (960, 540) for a 1280 x 840 window at (320, 120), and focus is
// set on every call, so a repeated press still reaches a window just mapped. Control is pressed
// first and released last.
void X11Client::press_control_key(const X11Window& window, const char* key) {
  XTestFakeMotionEvent(display_, -1, window.x + window.width / 2, window.y + window.height / 2,
                       CurrentTime);
  XSetInputFocus(display_, window.id, RevertToPointerRoot, CurrentTime);
  KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
  XTestFakeKeyEvent(display_, control, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XTestFakeKeyEvent(display_, control, False, CurrentTime);
  XFlush(display_);
}

// Reports the matched window's own size and its place on the root, even when it sits inside a
// frame.
std::optional<X11Window> X11Client::find_window(const std::string& title, bool exact) {
  if (display_ == nullptr) return std::nullopt;
  auto found = search(display_, DefaultRootWindow(display_), title, exact);
  if (!found) return std::nullopt;
  return geometry(*found);
}

// On a failed XGetGeometry the result carries only the id, with position and size 0.
// XGetGeometry's x and y are relative to the parent, so the root position comes from
// XTranslateCoordinates.
X11Window X11Client::geometry(unsigned long window) {
  X11Window rect;
  rect.id = window;
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
    return rect;
  }
  XTranslateCoordinates(display_, window, root, 0, 0, &rect.x, &rect.y, &child);
  rect.width = static_cast<int>(width);
  rect.height = static_cast<int>(height);
  return rect;
}

namespace {

// The ancestor of `window` just below the root, or `window` itself.
unsigned long frame_of(Display* display, unsigned long window) {
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) return current;
    if (children != nullptr) XFree(children);
    // A window whose parent is the root, or a failed query above, ends the climb, so an unframed
    // window is its own frame.
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

}  // namespace

X11Window X11Client::frame_geometry(unsigned long window) {
  return geometry(frame_of(display_, window));
}

X11Window X11Client::root_geometry() { return geometry(DefaultRootWindow(display_)); }

bool X11Client::window_manager_running() {
  if (display_ == nullptr) return false;
  Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) != Success) {
    return false;
  }
  // True only when the root's property holds exactly one window id; an absent property leaves data
  // null.
  bool present = data != nullptr && count == 1;
  if (data != nullptr) XFree(data);
  return present;
}

void X11Client::move_pointer(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void X11Client::press_key(const char* keysym_name) {
  KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

void X11Client::focus_nothing() {
  XSetInputFocus(display_, None, RevertToNone, CurrentTime);
  XSync(display_, False);
}

void X11Client::focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

void X11Client::move_window(unsigned long window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

void X11Client::resize_window(unsigned long window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

void X11Client::iconify(unsigned long window) {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XSync(display_, False);
}

// Modifiers go down in the given order and up in reverse, so {"Control_L", "Shift_L"} with "k"
// releases Shift_L before Control_L.
void X11Client::press_keys(const X11Window& window, const std::vector<std::string>& modifiers,
                           const std::string& key) {
  XTestFakeMotionEvent(display_, -1, window.x + window.width / 2, window.y + window.height / 2,
                       CurrentTime);
  XSetInputFocus(display_, window.id, RevertToPointerRoot, CurrentTime);
  auto code = [&](const std::string& name) {
    return XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
  };
  for (const auto& modifier : modifiers)
    XTestFakeKeyEvent(display_, code(modifier), True, CurrentTime);
  XTestFakeKeyEvent(display_, code(key), True, CurrentTime);
  XTestFakeKeyEvent(display_, code(key), False, CurrentTime);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    XTestFakeKeyEvent(display_, code(*it), False, CurrentTime);
  }
  XFlush(display_);
}

// Button 1 goes down and up at (x, y) on the root, about 160 ms after the pointer moves.
void X11Client::click(int x, int y) {
  // Pauses between the steps, as a hand makes them, so that the toolkit
  // sees the pointer arrive before the button goes down.
  auto pause = [] {
    struct timespec pause {
      0, 80'000'000
    };
    nanosleep(&pause, nullptr);
  };
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XFlush(display_);
  pause();
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XFlush(display_);
  pause();
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

}  // namespace lumivex::test
