/*
 * Answers WindowService calls from the public fields that a test fills in. Each labelled query
 * goes through window, which aborts on an unknown label. set_maximized writes the maximized state
 * straight into the record, so the next state call already sees it.
 */
#include "shell/plugins/window_service-fake.h"

#include <algorithm>
#include <cstdlib>

namespace lumivex::shell {

FakeWindow& FakeWindowService::window(std::string_view label) {
  auto found = std::find_if(windows.begin(), windows.end(),
                            [&](const FakeWindow& window) { return window.label == label; });
  if (found == windows.end()) std::abort();  // the plug-in asked about a window it was not given
  return *found;
}

std::vector<std::string> FakeWindowService::labels() {
  std::vector<std::string> all;
  for (const FakeWindow& each : windows) all.push_back(each.label);
  return all;
}

std::string FakeWindowService::title(std::string_view label) { return window(label).title; }

double FakeWindowService::scale_factor(std::string_view label) {
  return window(label).scale_factor;
}

Theme FakeWindowService::theme(std::string_view label) { return window(label).theme; }

PhysicalRect FakeWindowService::inner_rect(std::string_view label) { return window(label).inner; }

PhysicalRect FakeWindowService::outer_rect(std::string_view label) { return window(label).outer; }

bool FakeWindowService::state(std::string_view label, WindowState state) {
  const auto& states = window(label).states;
  // A state missing from the map reads false; find is used so that a read never adds entries to
  // the map.
  auto found = states.find(state);
  return found != states.end() && found->second;
}

void FakeWindowService::set_maximized(std::string_view label, bool maximized) {
  // operator[] adds the entry when this state was never set.
  window(label).states[WindowState::maximized] = maximized;
}

PhysicalPosition FakeWindowService::cursor_position() { return cursor; }

// Returns the list by value, so a caller's changes do not reach the fake.
std::vector<Monitor> FakeWindowService::monitors() { return monitor_list; }

}  // namespace lumivex::shell
