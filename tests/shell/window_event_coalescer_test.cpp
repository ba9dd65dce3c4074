/*
 * Checks that only the first note_change after a flush asks for a timer, and that flush emits a
 * resize event and then a move event, each only when it differs from the previously flushed
 * geometry.
 */
#include "shell/window_event_coalescer.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// Joins each event's name and compact JSON payload with single spaces, so a whole flush compares
// as one string, which is empty when nothing was emitted.
std::string names(const std::vector<WindowEvent>& events) {
  std::string text;
  for (const auto& event : events)
    text += (text.empty() ? "" : " ") + event.name + event.payload.dump();
  return text;
}

TEST(WindowEventCoalescer, ABurstStartsOneTimerAndTheLastGeometryWins) {
  WindowEventCoalescer coalescer;
  EXPECT_TRUE(coalescer.note_change());
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(coalescer.note_change());
  EXPECT_EQ(names(coalescer.flush({10, 20, 800, 600})),
            R"(window:resized{"height":600,"width":800} window:moved{"x":10,"y":20})");
  // Once flushed, the next change starts a timer again.
  EXPECT_TRUE(coalescer.note_change());
}

TEST(WindowEventCoalescer, OnlyWhatChangedSinceTheLastFlush) {
  WindowEventCoalescer coalescer;
  // Sets the baseline geometry that the first case is compared against.
  coalescer.flush({0, 0, 800, 600});
  struct Case {
    WindowGeometry now;
    std::string expected;
  };
  const Case cases[] = {
      {{5, 0, 800, 600}, R"(window:moved{"x":5,"y":0})"},
      {{5, 0, 801, 600}, R"(window:resized{"height":600,"width":801})"},
      {{5, 0, 801, 600}, ""},
      {{0, 7, 900, 700}, R"(window:resized{"height":700,"width":900} window:moved{"x":0,"y":7})"},
      // A move there and back within one interval is no move.
      {{0, 7, 900, 700}, ""},
  };
  for (const auto& c : cases) {
    coalescer.note_change();
    EXPECT_EQ(names(coalescer.flush(c.now)), c.expected);
  }
}

}  // namespace
}  // namespace lumivex::shell
