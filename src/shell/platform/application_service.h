// The platform's application: the name it reports, the making of its
// windows and its event loop. App owns one through its Platform; the setup
// step and window builders reach it through the AppHandle. The GTK backend's
// is made by make_gtk_application_service (gtk/platform_state-gtk.h), tests
// use FakeApplicationService. Main thread only.
#pragma once

#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "shell/error.h"
#include "shell/window_settings.h"

namespace lumivex::shell {

class ApplicationService {
 public:
  virtual ~ApplicationService() = default;
  // The name the platform reports for the running application (may be empty).
  virtual std::string application_name() = 0;
  // Creates a window with one web view and shows it; refused when a window
  // with the label exists.
  virtual tl::expected<void, Error> create_window(const WindowSettings& settings) = 0;
  // Runs the event loop; `on_ready` runs once when it is ready. Returns the
  // loop's exit status once it has ended.
  virtual int run_event_loop(std::function<void()> on_ready) = 0;
};

}  // namespace lumivex::shell
