// An in-memory ApplicationService for tests without a display: it keeps the
// settings of the windows it is asked to make, and its event loop runs the
// ready step and ends at once. Use from one thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/platform/application_service.h"

namespace lumivex::shell {

class FakeApplicationService final : public ApplicationService {
 public:
  std::string name = "Lumivex";
  std::vector<WindowSettings> windows;  // in the order they were made
  int exit_status = 0;                  // what the event loop ends with

  std::string application_name() override;
  // Refused, as on the desktop, when a window has the label already.
  tl::expected<void, Error> create_window(const WindowSettings& settings) override;
  // Runs `on_ready`, then ends with `exit_status`.
  int run_event_loop(std::function<void()> on_ready) override;
};

}  // namespace lumivex::shell
