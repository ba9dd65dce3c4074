/*
 * Reads and drives an X display for end-to-end tests with the same tree search, geometry and
 * window manager check as X11Client. Here find_window returns only a window id and geometry an
 * X11Rect. There is no listing of top-level windows, no waiting, no menus and no typing with
 * modifiers. Every action ends in XSync, so the server has handled it before the method returns.
 */
#include "e2e/app_x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace lumivex::test {
namespace {

std::string title_of(Display* display, Window window) {
  XTextProperty property;
  if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return {};
  std::string title(reinterpret_cast<const char*>(property.value), property.nitems);
  XFree(property.value);
  return title;
}

// Copies the ids out of the Xlib array and frees it; a failed query yields an empty list, ending
// the descent there.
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

// Each viewable child is tested, then its subtree searched, before the next sibling; an unmapped
// child's subtree is skipped entirely.
std::optional<Window> search(Display* display, Window window, const std::string& title,
                             bool exact) {
  for (Window child : children_of(display, window)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, child, &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    std::string name = title_of(display, child);
    // Without exact an empty title never matches, because the prefix test also requires a
    // non-empty title.
    if (exact ? name == title : name.rfind(title, 0) == 0 && !title.empty()) return child;
    if (auto inside = search(display, child, title, exact)) return inside;
  }
  return std::nullopt;
}

// Requests on windows that have gone are not test failures.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Probe::X11Probe(const std::string& display_name) {
  // Set process-wide before opening, so requests on windows that have vanished are ignored instead
  // of ending the test.
  XSetErrorHandler(ignore_error);
  display_ = XOpenDisplay(display_name.c_str());
}

X11Probe::~X11Probe() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Nothing when the connection failed or no viewable window matches at any depth.
std::optional<unsigned long> X11Probe::find_window(const std::string& title, bool exact) {
  if (display_ == nullptr) return std::nullopt;
  auto found = search(display_, DefaultRootWindow(display_), title, exact);
  if (!found) return std::nullopt;
  return *found;
}

// A failed XGetGeometry yields a default-constructed X11Rect; otherwise the position is translated
// to root coordinates, because XGetGeometry's x and y are relative to the parent.
X11Rect X11Probe::geometry(unsigned long window) {
  X11Rect rect;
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

// Climbs one parent at a time to the ancestor just below the root; a failed query returns the
// window reached so far.
unsigned long X11Probe::frame_of(unsigned long window) {
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, current, &root, &parent, &children, &count) == 0) return current;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

X11Rect X11Probe::frame_geometry(unsigned long window) { return geometry(frame_of(window)); }

X11Rect X11Probe::root_geometry() { return geometry(DefaultRootWindow(display_)); }

bool X11Probe::window_manager_running() {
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
  bool present = data != nullptr && count == 1;
  if (data != nullptr) XFree(data);
  return present;
}

void X11Probe::move_pointer(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

// Press and release with no modifier held; the key goes to whichever window has the focus.
void X11Probe::press_key(const char* keysym_name) {
  KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

// With None and RevertToNone no window receives keyboard input until the focus is set again.
void X11Probe::focus_nothing() {
  XSetInputFocus(display_, None, RevertToNone, CurrentTime);
  XSync(display_, False);
}

void X11Probe::focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

void X11Probe::move_window(unsigned long window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

void X11Probe::resize_window(unsigned long window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

void X11Probe::iconify(unsigned long window) {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XSync(display_, False);
}

}  // namespace lumivex::test
