/*
 * Keeps each requested window's settings in a vector after a linear scan refuses a repeated label,
 * and runs the ready callback at once before returning the preset exit status, so tests need no
 * display.
 */
#include "shell/platform/application_service-fake.h"

#include <algorithm>

#include <fmt/format.h>

namespace lumivex::shell {

std::string FakeApplicationService::application_name() { return name; }

tl::expected<void, Error> FakeApplicationService::create_window(const WindowSettings& settings) {
  bool taken = std::ranges::any_of(
      windows, [&](const WindowSettings& each) { return each.label == settings.label; });
  if (taken) {
    return tl::unexpected(
        Error{fmt::format("a window with label `{}` already exists", settings.label)});
  }
  windows.push_back(settings);
  return {};
}

int FakeApplicationService::run_event_loop(std::function<void()> on_ready) {
  on_ready();
  return exit_status;
}

}  // namespace lumivex::shell
