// The shell's own window events, coalesced: a drag or a resize by the user
// makes a burst of geometry changes, of which the page sees at most one
// "window:resized" and one "window:moved" per flush interval, with the last
// value. The platform notes each change, starts one timer of FLUSH_INTERVAL
// when note_change() asks for it, and on its expiry hands the window's
// geometry at that moment to flush(), which says what changed since the
// last flush. Use from one thread (the main thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumivex::shell {

// About one frame.
inline constexpr std::chrono::milliseconds WINDOW_EVENT_FLUSH_INTERVAL{16};

// Inner size and position in physical pixels.
struct WindowGeometry {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct WindowEvent {
  std::string name;  // "window:resized", "window:moved"
  nlohmann::json payload;
};

class WindowEventCoalescer {
 public:
  // A geometry change happened; true when the caller is to start the timer
  // (none is running).
  bool note_change();
  // The timer expired: the events for what changed since the last flush
  // (resized before moved), nothing when nothing did.
  std::vector<WindowEvent> flush(const WindowGeometry& now);

 private:
  bool timer_running_ = false;
  std::optional<WindowGeometry> last_;
};

}  // namespace lumivex::shell
