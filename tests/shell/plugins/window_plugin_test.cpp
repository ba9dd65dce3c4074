/*
 * Drives the window plug-in against a fake service with two windows and two monitors placed side
 * by side. The tests cover the per-window queries and the target chosen by label or caller, and
 * the state flags, where each command must read its own flag. They also cover monitor lookups by
 * point and by overlap, maximize toggling, UTF-8 checks on texts, refusals of mobile-only
 * commands, and the commands it declines.
 */
#include "shell/plugins/window_plugin.h"

#include <gtest/gtest.h>

#include "shell/plugins/window_service-fake.h"
#include "shell/testing/plugin_call.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

// The work area keeps the monitor's position and is 40 pixels shorter, with a scale factor of 1.
// For example, 1920x1080 gives a work area of 1920x1040.
Monitor monitor(std::optional<std::string> name, PhysicalRect area, bool primary = false) {
  return Monitor{
      std::move(name), area, {area.position, {area.size.width, area.size.height - 40}}, 1, primary};
}

// Two windows, "main" (the caller's) and "tools", on two monitors side by
// side: 1920x1080 (primary) and 1280x1024 to its right.
class WindowPluginTest : public ::testing::Test {
 protected:
  WindowPluginTest() {
    auto service = std::make_unique<FakeWindowService>();
    // The pointer is kept before the move so tests can edit the fake later.
    windows_ = service.get();
    // Each window has a label, title, scale factor, theme, inner rectangle, outer rectangle and
    // states. "tools" has equal inner and outer rectangles and no states set, so it is not
    // resizable.
    windows_->windows = {
        {"main",
         "Lumivex",
         2,
         Theme::light,
         {{100, 200}, {2560, 1680}},
         {{96, 170}, {2568, 1714}},
         {{WindowState::resizable, true}, {WindowState::visible, true}}},
        {"tools", "Tools", 1, Theme::dark, {{1900, 10}, {400, 300}}, {{1900, 10}, {400, 300}}, {}},
    };
    // The second monitor has no name, so it serialises with "name":null.
    windows_->monitor_list = {monitor("left", {{0, 0}, {1920, 1080}}, true),
                              monitor(std::nullopt, {{1920, 0}, {1280, 1024}})};
    windows_->cursor = {321, 654};
    plugin_ = make_window_plugin(std::move(service));
  }

  std::string call(const std::string& command, json args = json::object()) {
    return testing::call_plugin(*plugin_, command, std::move(args));
  }

  FakeWindowService* windows_ = nullptr;
  std::unique_ptr<Plugin> plugin_;
};

// This is the expected JSON for the left monitor, with keys in sorted order and the scale factor
// printed as 1.0.
constexpr const char* kLeft =
    R"({"name":"left","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1080,"width":1920},)"
    R"("workArea":{"position":{"x":0,"y":0},"size":{"height":1040,"width":1920}}})";
constexpr const char* kRight =
    R"({"name":null,"position":{"x":1920,"y":0},"scaleFactor":1.0,"size":{"height":1024,"width":1280},)"
    R"("workArea":{"position":{"x":1920,"y":0},"size":{"height":984,"width":1280}}})";

std::string ok(const std::string& json_text) { return "ok:" + json_text; }

TEST_F(WindowPluginTest, QueriesActOnTheCallersWindowOrTheLabelledOne) {
  // Empty args, null args, and a null label all target the caller's window "main". The scale
  // factor of 2 serialises as "2.0".
  const std::tuple<const char*, json, std::string> cases[] = {
      {"get_all_windows", json::object(), ok(R"(["main","tools"])")},
      {"title", json::object(), ok(R"("Lumivex")")},
      {"title", {{"label", "tools"}}, ok(R"("Tools")")},
      {"title", json(nullptr), ok(R"("Lumivex")")},
      {"title", {{"label", nullptr}, {"unused", 1}}, ok(R"("Lumivex")")},
      {"scale_factor", json::object(), ok("2.0")},
      {"theme", json::object(), ok(R"("light")")},
      {"theme", {{"label", "tools"}}, ok(R"("dark")")},
      {"inner_position", json::object(), ok(R"({"x":100,"y":200})")},
      {"outer_position", json::object(), ok(R"({"x":96,"y":170})")},
      {"inner_size", json::object(), ok(R"({"height":1680,"width":2560})")},
      {"outer_size", {{"label", "tools"}}, ok(R"({"height":300,"width":400})")},
      {"cursor_position", json::object(), ok(R"({"x":321,"y":654})")},
      {"available_monitors", json::object(), ok(std::string("[") + kLeft + "," + kRight + "]")},
      {"primary_monitor", json::object(), ok(kLeft)},
  };
  for (const auto& [command, args, expected] : cases) {
    EXPECT_EQ(call(command, args), expected) << command << " " << args.dump();
  }
}

TEST_F(WindowPluginTest, AnUnknownLabelIsRefusedByName) {
  // Labels are case-sensitive, so "Main" is unknown to every command.
  for (const char* command : {"title", "inner_size", "is_focused", "current_monitor",
                              "internal_toggle_maximize", "theme"}) {
    EXPECT_EQ(call(command, {{"label", "Main"}}), "err:window `Main` not found") << command;
  }
  // The first entry is "main", so after this the caller's own window is gone and the error names
  // it.
  windows_->windows.erase(windows_->windows.begin());
  EXPECT_EQ(call("title"), "err:window `main` not found") << "the caller's window has closed";
}

TEST_F(WindowPluginTest, EachStateCommandReadsItsOwnState) {
  const std::pair<const char*, WindowState> commands[] = {
      {"is_always_on_top", WindowState::always_on_top},
      {"is_closable", WindowState::closable},
      {"is_decorated", WindowState::decorated},
      {"is_enabled", WindowState::enabled},
      {"is_focused", WindowState::focused},
      {"is_fullscreen", WindowState::fullscreen},
      {"is_maximizable", WindowState::maximizable},
      {"is_maximized", WindowState::maximized},
      {"is_minimizable", WindowState::minimizable},
      {"is_minimized", WindowState::minimized},
      {"is_resizable", WindowState::resizable},
      {"is_visible", WindowState::visible},
  };
  // Each pass sets only one state on "tools" and then queries every command. Only the matching
  // command may read true, so no two commands share a state.
  for (const auto& [on_command, on_state] : commands) {
    windows_->window("tools").states = {{on_state, true}};
    for (const auto& [command, state] : commands) {
      EXPECT_EQ(call(command, {{"label", "tools"}}), state == on_state ? "ok:true" : "ok:false")
          << command << " with only " << on_command << "'s state set";
    }
  }
}

TEST_F(WindowPluginTest, MonitorFromPointTakesPhysicalDesktopCoordinates) {
  // Coverage is half-open. The right monitor spans x from 1920 up to but not including 3200, and y
  // up to but not including 1024. Fractions such as 1919.5 stay on the left, and any negative
  // coordinate, even -0.5, is outside every monitor.
  const std::tuple<double, double, std::string> cases[] = {
      {0, 0, kLeft},        {1919.5, 1079.9, kLeft},
      {1920, 0, kRight},  // a monitor's left edge is its own, its right edge the next one's
      {3199, 1023, kRight}, {3200, 0, "null"},
      {2000, 1024, "null"},  // below the shorter monitor
      {-1, 10, "null"},     {-0.5, 10, "null"},
  };
  for (const auto& [x, y, expected] : cases) {
    EXPECT_EQ(call("monitor_from_point", {{"x", x}, {"y", y}}), ok(expected)) << x << "," << y;
  }
}

TEST_F(WindowPluginTest, CurrentMonitorHoldsTheLargestPartOfTheWholeWindow) {
  FakeWindow& tools = windows_->window("tools");
  // The chosen monitor is the one with the largest overlap with the outer rectangle. At x=1720 the
  // window spans 1720 to 2120, which is 200 pixels on each monitor, and the tie goes to the first
  // monitor listed. At y=1070 only 10 rows overlap, all on the left monitor.
  const std::pair<PhysicalRect, std::string> cases[] = {
      {{{1900, 10}, {400, 300}}, kRight},   // 20 px on the left, 380 on the right
      {{{1720, 10}, {400, 300}}, kLeft},    // 200 and 200: the first of equals
      {{{1000, 1070}, {400, 300}}, kLeft},  // mostly below every monitor
      {{{-500, -400}, {400, 300}}, "null"}, {{{3200, 0}, {400, 300}}, "null"},
  };
  for (const auto& [outer, expected] : cases) {
    tools.outer = outer;
    EXPECT_EQ(call("current_monitor", {{"label", "tools"}}), ok(expected))
        << outer.position.x << "," << outer.position.y;
  }
}

TEST_F(WindowPluginTest, WithoutMonitorsThereIsNoPrimaryOrCurrentOne) {
  // With the primary flag cleared, there is no primary monitor even though two monitors exist.
  windows_->monitor_list[0].primary = false;
  EXPECT_EQ(call("primary_monitor"), "ok:null");
  windows_->monitor_list.clear();
  EXPECT_EQ(call("available_monitors"), "ok:[]");
  EXPECT_EQ(call("current_monitor"), "ok:null");
  EXPECT_EQ(call("monitor_from_point", {{"x", 5}, {"y", 5}}), "ok:null");
}

TEST_F(WindowPluginTest, ToggleMaximizeTogglesAResizableWindowOnly) {
  // "main" is resizable, so each toggle flips its maximized state.
  EXPECT_EQ(call("internal_toggle_maximize"), "ok:null");
  EXPECT_EQ(call("is_maximized"), "ok:true");
  EXPECT_EQ(call("internal_toggle_maximize"), "ok:null");
  EXPECT_EQ(call("is_maximized"), "ok:false");

  // The toggle still answers ok for "tools" but leaves it unmaximized, because it lacks the
  // resizable state.
  EXPECT_EQ(call("internal_toggle_maximize", {{"label", "tools"}}), "ok:null");
  EXPECT_EQ(call("is_maximized", {{"label", "tools"}}), "ok:false") << "not resizable";
}

TEST_F(WindowPluginTest, TextsThatAreNotUtf8AreRefused) {
  // A command fails as a whole when any monitor it serialises has an invalid name. primary_monitor
  // serialises only the left monitor, so it still succeeds.
  windows_->monitor_list[1].name = std::string("DP-\xff", 4);
  const std::string refusal = "err:the monitor's name is not valid UTF-8";
  EXPECT_EQ(call("available_monitors"), refusal);
  EXPECT_EQ(call("monitor_from_point", {{"x", 2000}, {"y", 5}}), refusal);
  EXPECT_EQ(call("primary_monitor"), ok(kLeft)) << "the other monitor is still fine";
  // A title cut off in the middle of a multi-byte sequence is refused.
  windows_->window("main").title = "Lumi\xc3";
  EXPECT_EQ(call("title"), "err:the window's title is not valid UTF-8");
}

TEST_F(WindowPluginTest, MobileConceptsAreRefused) {
  EXPECT_EQ(call("activity_name"),
            "err:activity_name names an Android activity; this platform has none");
  EXPECT_EQ(call("scene_identifier"),
            "err:scene_identifier names an iOS scene; this platform has none");
}

TEST_F(WindowPluginTest, CatalogedCommandsOutsideTheDefaultSetAreNotServed) {
  for (const char* command : {"close", "set_title", "toggle_maximize", "maximize", "nothing"}) {
    EXPECT_EQ(call(command), "<not handled>") << command;
  }
}

TEST(WindowPlugin, WithoutItsServiceServesNothing) {
  // With a null service the plug-in declines every command instead of failing.
  auto plugin = make_window_plugin(nullptr);
  EXPECT_EQ(testing::call_plugin(*plugin, "title"), "<not handled>");
}

}  // namespace
}  // namespace lumivex::shell
