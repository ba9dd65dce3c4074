/*
 * Merges bursts of geometry changes into at most one resize and one move event per timer period,
 * comparing each flush with the previous one.
 */
#include "shell/window_event_coalescer.h"

namespace lumivex::shell {

bool WindowEventCoalescer::note_change() {
  // Only the first change since the last flush asks for a timer.
  if (timer_running_) return false;
  timer_running_ = true;
  return true;
}

std::vector<WindowEvent> WindowEventCoalescer::flush(const WindowGeometry& now) {
  timer_running_ = false;
  std::vector<WindowEvent> events;
  // The first flush has no previous geometry, so it reports both events. For example, after
  // (0,0,800,600), a flush of (10,0,800,600) gives only "window:moved".
  if (!last_ || last_->width != now.width || last_->height != now.height) {
    events.push_back({"window:resized", {{"width", now.width}, {"height", now.height}}});
  }
  if (!last_ || last_->x != now.x || last_->y != now.y) {
    events.push_back({"window:moved", {{"x", now.x}, {"y", now.y}}});
  }
  last_ = now;
  return events;
}

}  // namespace lumivex::shell
