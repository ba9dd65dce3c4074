// Test support: the environment in which the application's end-to-end tests
// run its binaries: a private Xvfb display and a private home folder (so the
// website data store lives in a temporary folder), software rendering, and
// leak reports off (GTK and GLib keep their allocations until exit).
// Use from one test thread.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/app_display.h"
#include "support/temp_dir.h"

namespace lumivex::test {

class AppEnvironment {
 public:
  // `screen`: the X screen, "WIDTHxHEIGHTxDEPTH".
  explicit AppEnvironment(const std::string& screen = "1920x1080x24")
      : home_("lumivex-app-test"), display_(screen) {
    for (const char* dir : {"data", "cache", "config", "run"}) {
      ::mkdir((home_ / dir).c_str(), 0700);
    }
  }

  const TempDir& home() const { return home_; }
  const XvfbDisplay& display() const { return display_; }

  std::vector<std::string> variables() const {
    return {"DISPLAY=" + display_.name(),
            "HOME=" + home_.path(),
            "XDG_DATA_HOME=" + (home_ / "data"),
            "XDG_CACHE_HOME=" + (home_ / "cache"),
            "XDG_CONFIG_HOME=" + (home_ / "config"),
            "XDG_RUNTIME_DIR=" + (home_ / "run"),
            "GDK_BACKEND=x11",
            "NO_AT_BRIDGE=1",
            "WEBKIT_DISABLE_COMPOSITING_MODE=1",
            "LIBGL_ALWAYS_SOFTWARE=1",
            "ASAN_OPTIONS=detect_leaks=0",
            "WAYLAND_DISPLAY",
            "DBUS_SESSION_BUS_ADDRESS"};
  }

 private:
  TempDir home_;
  XvfbDisplay display_;
};

}  // namespace lumivex::test
