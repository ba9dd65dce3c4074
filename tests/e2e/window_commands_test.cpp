// End-to-end tests of the window and web-view commands: a page in the real
// window under Xvfb calls them one step at a time, and the test compares
// their answers with what the X server reports, after moving the pointer,
// the keyboard focus or the window, and (with a window manager) after
// maximising, full screen and minimising.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_process.h"
#include "e2e/app_x11.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kTimeout = 20s;

// The page of run R (its query) asks the test server for step N
// ("/step/R/N"), runs it as a script expression, reports its value (awaited
// when it is a promise) under "step-R-N" as "ok:<json>" or "err:<text>", and
// goes on with step N + 1.
constexpr const char* kDriverPage = R"HTML(<!doctype html>
<html><head><script>
function report(key, value) {
  return fetch("/report", {method: "POST", body: key + "=" + value});
}
function invoke(identifier, args) {
  return window.__LUMIVEX_INTERNALS__.invoke(identifier, args);
}
var run = location.search.slice(1);
var step = 0;
function next() {
  fetch("/step/" + run + "/" + step).then(function (response) {
    if (response.status !== 200) { setTimeout(next, 50); return; }
    return response.text().then(function (code) {
      var key = "step-" + run + "-" + step;
      step++;
      return Promise.resolve().then(function () { return eval(code); }).then(
          function (value) { return report(key, "ok:" + JSON.stringify(value)); },
          function (error) { return report(key, "err:" + error); }).then(next);
    });
  }, function () { setTimeout(next, 50); });
}
next();
</script></head><body style="margin:0">window commands</body></html>)HTML";

json position(int x, int y) { return {{"x", x}, {"y", y}}; }
json size(int width, int height) { return {{"width", width}, {"height", height}}; }

class WindowCommandsTest : public ::testing::Test {
 protected:
  explicit WindowCommandsTest(const std::string& screen = "1920x1080x24") : env_(screen) {}

  void SetUp() override {
    ASSERT_TRUE(env_.display().started()) << "Xvfb did not start";
    ASSERT_NE(server_.port(), 0);
    server_.add_page("/driver.html", kDriverPage);
  }

  // Starts the harness on the driver page and waits for its first step. A
  // harness that is still running is stopped first.
  void start(std::vector<std::string> args = {}, std::vector<std::string> variables = {}) {
    app_.reset();
    ++run_;
    step_ = 0;
    args.insert(args.begin(), {"--front-end", server_.url("/driver.html?" + std::to_string(run_))});
    std::vector<std::string> environment = env_.variables();
    environment.insert(environment.end(), variables.begin(), variables.end());
    app_ =
        std::make_unique<GuiProcess>(LUMIVEX_HARNESS_BINARY, args, environment, env_.home().path());
    ASSERT_EQ(run("1"), "ok:1") << app_->stderr_text();
    x11_ = std::make_unique<X11Client>(env_.display().name());
    auto window = x11_->find_window("Lumivex");
    ASSERT_TRUE(window.has_value());
    window_ = window->id;
  }

  // Starts a window manager (before the application) and waits until it runs.
  void start_window_manager() {
    window_manager_ =
        std::make_unique<GuiProcess>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
                                     env_.variables(), env_.home().path());
    X11Client probe(env_.display().name());
    ASSERT_TRUE(poll_until([&] { return probe.window_manager_running(); }, kTimeout))
        << window_manager_->stderr_text();
  }

  // Runs one script expression in the page: "ok:<json>" or "err:<text>".
  std::string run(const std::string& expression) {
    std::string step = std::to_string(run_) + "/" + std::to_string(step_++);
    server_.add_page("/step/" + step, expression);
    std::string key = "step-" + step.replace(step.find('/'), 1, "-");
    return server_.wait_for_report(key, kTimeout).value_or("<no report>");
  }

  std::string call(const std::string& identifier, const json& args = json::object()) {
    return run("invoke(" + json(identifier).dump() + ", " + args.dump() + ")");
  }

  // The value of an admitted call, or of a page expression; a refusal or a
  // thrown error fails the test.
  json value(const std::string& identifier, const json& args = json::object()) {
    return ok_value(identifier, call(identifier, args));
  }
  json page_value(const std::string& expression) { return ok_value(expression, run(expression)); }

  // Calls until the value is `expected` (a window manager acts later).
  bool value_becomes(const std::string& identifier, const json& expected) {
    json last;
    bool reached = poll_until(
        [&] {
          last = value(identifier);
          return last == expected;
        },
        kTimeout);
    EXPECT_TRUE(reached) << identifier << " stayed " << last.dump() << ", expected "
                         << expected.dump();
    return reached;
  }

  void expect_inner_geometry_matches_x() {
    X11Window rect = x11_->geometry(window_);
    EXPECT_EQ(value("plugin:window|inner_position"), position(rect.x, rect.y));
    EXPECT_EQ(value("plugin:window|inner_size"), size(rect.width, rect.height));
  }

  static json ok_value(const std::string& what, const std::string& outcome) {
    bool ok = outcome.rfind("ok:", 0) == 0;
    EXPECT_TRUE(ok) << what << ": " << outcome;
    return ok ? json::parse(outcome.substr(3)) : json();
  }

  AppEnvironment env_;
  PageServer server_;
  std::unique_ptr<GuiProcess> window_manager_;
  std::unique_ptr<GuiProcess> app_;
  std::unique_ptr<X11Client> x11_;
  unsigned long window_ = 0;
  int run_ = 0;
  int step_ = 0;
};

TEST_F(WindowCommandsTest, LabelsRefusalsAndUngrantedNeighbours) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(call("plugin:window|get_all_windows"), R"(ok:["main"])");
  EXPECT_EQ(call("plugin:webview|get_all_webviews"),
            R"(ok:[{"label":"main","windowLabel":"main"}])");
  EXPECT_EQ(call("plugin:window|title"), R"(ok:"Lumivex")");
  EXPECT_EQ(call("plugin:window|title", {{"label", "main"}}), R"(ok:"Lumivex")");
  EXPECT_EQ(call("plugin:window|title", {{"label", "settings"}}),
            "err:window `settings` not found");
  EXPECT_EQ(call("plugin:webview|webview_size", {{"label", "settings"}}),
            "err:webview `settings` not found");
  EXPECT_EQ(call("plugin:window|inner_size", {{"label", 1}}),
            "err:invalid args `label` for command `inner_size`: expected a string");
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1}}),
            "err:invalid args `y` for command `monitor_from_point`: missing, expected a number");
  EXPECT_EQ(call("plugin:window|activity_name"),
            "err:activity_name names an Android activity; this platform has none");
  EXPECT_EQ(call("plugin:window|scene_identifier"),
            "err:scene_identifier names an iOS scene; this platform has none");
  // The harness, like the application, has no developer tools by default.
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools"),
            "err:developer tools are not available in this build");
  for (const char* ungranted :
       {"plugin:window|close", "plugin:window|set_title", "plugin:window|toggle_maximize",
        "plugin:webview|create_webview_window"}) {
    EXPECT_EQ(call(ungranted, {{"title", "x"}}),
              "err:Command " + std::string(ungranted) + " not allowed by ACL");
  }
  EXPECT_EQ(call("plugin:window|title"), R"(ok:"Lumivex")") << "the title is unchanged";
}

// Without a window manager the window has no frame: outer equals inner.
// The client area holds the menu bar above the web view.
TEST_F(WindowCommandsTest, GeometryIsTheXServersWithoutAWindowManager) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(value("plugin:window|scale_factor"), 1);
  EXPECT_EQ(value("plugin:window|inner_size"), size(1280, 840));
  expect_inner_geometry_matches_x();
  X11Window rect = x11_->geometry(window_);
  EXPECT_EQ(value("plugin:window|outer_position"), position(rect.x, rect.y));
  EXPECT_EQ(value("plugin:window|outer_size"), size(rect.width, rect.height));

  // The web view fills the client area under the menu bar; the page's
  // viewport is the web view's size.
  json viewport = page_value("[innerWidth, innerHeight, devicePixelRatio]");
  json webview_position = value("plugin:webview|webview_position");
  json webview_size = value("plugin:webview|webview_size");
  EXPECT_EQ(webview_size, size(viewport[0].get<int>(), viewport[1].get<int>()));
  EXPECT_EQ(webview_position["x"], 0);
  EXPECT_GT(webview_position["y"].get<int>(), 0) << "the menu bar is above it";
  EXPECT_EQ(webview_position["y"].get<int>() + webview_size["height"].get<int>(), 840);
  EXPECT_EQ(webview_size["width"], 1280);

  // Moved and resized from outside: every answer is the state of that moment.
  x11_->move_window(window_, 37, 41);
  EXPECT_EQ(value("plugin:window|inner_position"), position(37, 41));
  EXPECT_EQ(value("plugin:window|outer_position"), position(37, 41));
  x11_->resize_window(window_, 1000, 700);
  EXPECT_EQ(value("plugin:window|inner_size"), size(1000, 700));
  EXPECT_EQ(value("plugin:window|outer_size"), size(1000, 700));
  ASSERT_TRUE(poll_until([&] { return page_value("innerWidth") == 1000; }, kTimeout));
  webview_size = value("plugin:webview|webview_size");
  EXPECT_EQ(webview_size["width"], 1000);
  EXPECT_EQ(webview_position["y"].get<int>() + webview_size["height"].get<int>(), 700);
  EXPECT_EQ(webview_size,
            size(page_value("innerWidth").get<int>(), page_value("innerHeight").get<int>()));
}

TEST_F(WindowCommandsTest, MonitorsAndPointerAreXvfbsScreen) {
  ASSERT_NO_FATAL_FAILURE(start());
  json screen = {{"name", "screen"},
                 {"position", position(0, 0)},
                 {"size", size(1920, 1080)},
                 {"workArea", {{"position", position(0, 0)}, {"size", size(1920, 1080)}}},
                 {"scaleFactor", 1}};
  EXPECT_EQ(value("plugin:window|available_monitors"), json::array({screen}));
  EXPECT_EQ(value("plugin:window|primary_monitor"), screen);
  EXPECT_EQ(value("plugin:window|current_monitor"), screen);
  EXPECT_EQ(value("plugin:window|monitor_from_point", {{"x", 1919}, {"y", 1079}}), screen);
  EXPECT_EQ(value("plugin:window|monitor_from_point", {{"x", 1920}, {"y", 0}}), nullptr);
  EXPECT_EQ(value("plugin:window|monitor_from_point", {{"x", 10}, {"y", -1}}), nullptr);
  // The window wholly off the screen is on no monitor.
  x11_->move_window(window_, 2500, 100);
  EXPECT_EQ(value("plugin:window|current_monitor"), nullptr);

  for (auto [x, y] : {std::pair{123, 456}, std::pair{0, 0}, std::pair{1919, 1079}}) {
    x11_->move_pointer(x, y);
    EXPECT_EQ(value("plugin:window|cursor_position"), position(x, y));
  }
}

TEST_F(WindowCommandsTest, StatesWithoutAWindowManager) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::pair<const char*, bool> states[] = {
      {"is_always_on_top", false}, {"is_closable", true},    {"is_decorated", true},
      {"is_enabled", true},        {"is_fullscreen", false}, {"is_maximizable", true},
      {"is_maximized", false},     {"is_minimizable", true}, {"is_minimized", false},
      {"is_resizable", true},      {"is_visible", true},
  };
  for (const auto& [command, expected] : states) {
    EXPECT_EQ(value(std::string("plugin:window|") + command), expected) << command;
  }
  x11_->focus(window_);
  value_becomes("plugin:window|is_focused", true);
  x11_->focus_nothing();
  value_becomes("plugin:window|is_focused", false);
  x11_->focus(window_);
  value_becomes("plugin:window|is_focused", true);
}

TEST_F(WindowCommandsTest, ThemeFollowsTheDesktopSettings) {
  struct Case {
    const char* settings;  // the user's gtk-3.0/settings.ini, or none
    const char* gtk_theme;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, R"("light")"},
      {"gtk-application-prefer-dark-theme=1\n", nullptr, R"("dark")"},
      {"gtk-theme-name=Adwaita-dark\n", nullptr, R"("dark")"},
      {nullptr, "Adwaita:dark", R"("dark")"},
      {"gtk-application-prefer-dark-theme=1\n", "Adwaita", R"("light")"},
  };
  std::string folder = env_.home() / "config/gtk-3.0";
  ::mkdir(folder.c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings ? c.settings : "no settings") +
                 " GTK_THEME=" + (c.gtk_theme ? c.gtk_theme : ""));
    std::string file = folder + "/settings.ini";
    if (c.settings != nullptr) {
      std::ofstream(file) << "[Settings]\n" << c.settings;
    } else {
      ::unlink(file.c_str());
    }
    ASSERT_NO_FATAL_FAILURE(start(
        {}, {c.gtk_theme != nullptr ? std::string("GTK_THEME=") + c.gtk_theme : "GTK_THEME"}));
    EXPECT_EQ(call("plugin:window|theme"), std::string("ok:") + c.expected);
  }
}

// WebKit docks the inspector in the window, under the page: the page's
// viewport shrinks while it is open.
TEST_F(WindowCommandsTest, DevtoolsOpenAndCloseInABuildThatHasThem) {
  ASSERT_NO_FATAL_FAILURE(start({"--developer-tools", "on"}));
  int full = page_value("innerHeight").get<int>();
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools"), "ok:null");
  EXPECT_TRUE(poll_until([&] { return page_value("innerHeight").get<int>() < full; }, kTimeout));
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools", {{"label", "main"}}), "ok:null");
  EXPECT_TRUE(poll_until([&] { return page_value("innerHeight").get<int>() == full; }, kTimeout));
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools"), "ok:null");
  EXPECT_TRUE(poll_until([&] { return page_value("innerHeight").get<int>() < full; }, kTimeout))
      << "opens again";
}

// GDK_SCALE=2: two physical pixels per logical one, on a screen that holds
// the 1280x840 window at that scale.
class ScaledWindowCommandsTest : public WindowCommandsTest {
 protected:
  ScaledWindowCommandsTest() : WindowCommandsTest("3840x2160x24") {}
};

TEST_F(ScaledWindowCommandsTest, EverythingIsInPhysicalPixels) {
  ASSERT_NO_FATAL_FAILURE(start({}, {"GDK_SCALE=2"}));
  EXPECT_EQ(value("plugin:window|scale_factor"), 2);
  EXPECT_EQ(value("plugin:window|inner_size"), size(2560, 1680));
  expect_inner_geometry_matches_x();
  json viewport = page_value("[innerWidth, innerHeight, devicePixelRatio]");
  EXPECT_EQ(viewport[2], 2);
  json webview_size = value("plugin:webview|webview_size");
  EXPECT_EQ(webview_size, size(viewport[0].get<int>() * 2, viewport[1].get<int>() * 2));
  json webview_position = value("plugin:webview|webview_position");
  EXPECT_EQ(webview_position["y"].get<int>() + webview_size["height"].get<int>(), 1680);

  json screen = {{"name", "screen"},
                 {"position", position(0, 0)},
                 {"size", size(3840, 2160)},
                 {"workArea", {{"position", position(0, 0)}, {"size", size(3840, 2160)}}},
                 {"scaleFactor", 2}};
  EXPECT_EQ(value("plugin:window|available_monitors"), json::array({screen}));
  EXPECT_EQ(value("plugin:window|monitor_from_point", {{"x", 3839}, {"y", 2159}}), screen);
  EXPECT_EQ(value("plugin:window|monitor_from_point", {{"x", 3840}, {"y", 2159}}), nullptr);
  // Odd physical coordinates lie between two logical pixels.
  x11_->move_pointer(1001, 777);
  EXPECT_EQ(value("plugin:window|cursor_position"), position(1001, 777));
  x11_->move_window(window_, 301, 99);
  EXPECT_EQ(value("plugin:window|inner_position"), position(301, 99));
}

// With a window manager: a frame around the client area, and maximising,
// full screen and minimising as the manager carries them out.
TEST_F(WindowCommandsTest, MaximiseFullScreenAndMinimiseUnderAWindowManager) {
  ASSERT_NO_FATAL_FAILURE(start_window_manager());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(poll_until([&] { return x11_->frame_geometry(window_).width > 1280; }, kTimeout))
      << "the window manager framed the window";
  X11Window root = x11_->root_geometry();
  expect_inner_geometry_matches_x();
  X11Window frame = x11_->frame_geometry(window_);
  EXPECT_EQ(value("plugin:window|outer_position"), position(frame.x, frame.y));
  EXPECT_EQ(value("plugin:window|outer_size"), size(frame.width, frame.height));
  EXPECT_EQ(value("plugin:window|inner_size"), size(1280, 840));
  EXPECT_EQ(value("plugin:window|is_decorated"), true);

  EXPECT_EQ(value("plugin:window|is_maximized"), false);
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), "ok:null");
  value_becomes("plugin:window|is_maximized", true);
  ASSERT_TRUE(
      poll_until([&] { return x11_->frame_geometry(window_).width == root.width; }, kTimeout));
  expect_inner_geometry_matches_x();
  EXPECT_EQ(value("plugin:window|outer_size")["width"], root.width);
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), "ok:null");
  value_becomes("plugin:window|is_maximized", false);
  value_becomes("plugin:window|inner_size", size(1280, 840));

  // F11 is the menu's full-screen shortcut.
  x11_->focus(window_);
  value_becomes("plugin:window|is_focused", true);
  x11_->press_key("F11");
  value_becomes("plugin:window|is_fullscreen", true);
  value_becomes("plugin:window|inner_size", size(root.width, root.height));
  EXPECT_EQ(value("plugin:window|inner_position"), position(0, 0));
  x11_->press_key("F11");
  value_becomes("plugin:window|is_fullscreen", false);
  value_becomes("plugin:window|inner_size", size(1280, 840));

  x11_->iconify(window_);
  value_becomes("plugin:window|is_minimized", true);
  // Shown by the application, though the window manager has put it away.
  EXPECT_EQ(value("plugin:window|is_visible"), true);
}

}  // namespace
}  // namespace lumivex::test
