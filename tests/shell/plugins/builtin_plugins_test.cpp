/*
 * Checks that the plug-ins built by make_builtin_plugins refuse bad arguments and answer through
 * the services handed to them. plugins_with_fakes builds the plug-in list over fake window and web
 * view services, each holding one entry labelled "main". call then routes a command to the plug-in
 * of that name and returns the outcome string, which the tests compare with "ok:..." or "err:..."
 * texts. One test walks a table of bad calls and their refusals; the other checks one successful
 * reply each from the window, webview and app plug-ins.
 */
#include "shell/plugins/builtin_plugins.h"

#include <gtest/gtest.h>

#include "shell/plugins/webview_service-fake.h"
#include "shell/plugins/window_service-fake.h"
#include "shell/testing/plugin_call.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

// The built-in plug-ins over in-memory services: window and web view "main".
std::vector<std::unique_ptr<Plugin>> plugins_with_fakes() {
  // The version "1.2.4" is what the app plug-in's version command must echo in the second test;
  // the last identity field is left as std::nullopt.
  BuiltinServices services;
  services.identity = AppIdentity{"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt};
  auto windows = std::make_unique<FakeWindowService>();
  // This is the only window, so the title test reads "Lumivex" back, and a label such as "other"
  // names no known window.
  windows->windows.push_back({"main", "Lumivex", 1, Theme::light, {}, {}, {}});
  services.windows = std::move(windows);
  auto webviews = std::make_unique<FakeWebviewService>();
  // The web view "main" sits in window "main"; get_all_webviews reports exactly this pair as label
  // and windowLabel.
  webviews->views.push_back({"main", "main", {}, false});
  services.webviews = std::move(webviews);
  // The services are moved into the factory together with the fakes they own.
  return make_builtin_plugins(std::move(services));
}

// Finds the plug-in by a linear scan over the list, taking the first whose name matches.
std::string call(std::vector<std::unique_ptr<Plugin>>& plugins, std::string_view plugin,
                 const std::string& command, json args) {
  for (auto& each : plugins) {
    if (each->name() == plugin) return testing::call_plugin(*each, command, std::move(args));
  }
  // An unknown plug-in name gives this marker instead of failing, so a misspelt name shows up as a
  // mismatch in EXPECT_EQ.
  return "<no plugin>";
}

// Arguments that each plug-in refuses, and what it says.
TEST(BuiltinPlugins, RefuseBadArgumentsNamingTheMember) {
  // One bad call: the plug-in name, the command, its arguments, and the refusal expected after the
  // "err:" prefix.
  struct Case {
    std::string_view plugin;
    std::string command;
    json args;
    std::string refusal;
  };
  // The cases cover members of the wrong type, argument values that are not objects (array,
  // string, number, boolean), numbers that are absent or null (both reported as missing), and
  // labels that name no known window or web view.
  const Case cases[] = {
      {"window",
       "title",
       {{"label", 5}},
       "invalid args `label` for command `title`: expected a string"},
      {"window",
       "is_focused",
       {{"label", json::array({"main"})}},
       "invalid args `label` for command `is_focused`: expected a string"},
      {"window", "inner_size", json::array({"main"}),
       "invalid args for command `inner_size`: expected an object"},
      {"window", "get_all_windows", json("main"),
       "invalid args for command `get_all_windows`: expected an object"},
      {"window", "available_monitors", json(1),
       "invalid args for command `available_monitors`: expected an object"},
      {"window", "cursor_position", json(true),
       "invalid args for command `cursor_position`: expected an object"},
      {"window", "monitor_from_point", json::object(),
       "invalid args `x` for command `monitor_from_point`: missing, expected a number"},
      {"window",
       "monitor_from_point",
       {{"x", 1}},
       "invalid args `y` for command `monitor_from_point`: missing, expected a number"},
      {"window",
       "monitor_from_point",
       {{"x", "1"}, {"y", 2}},
       "invalid args `x` for command `monitor_from_point`: expected a number"},
      {"window",
       "monitor_from_point",
       {{"x", 1}, {"y", nullptr}},
       "invalid args `y` for command `monitor_from_point`: missing, expected a number"},
      {"window",
       "internal_toggle_maximize",
       {{"label", false}},
       "invalid args `label` for command `internal_toggle_maximize`: expected a string"},
      {"window", "current_monitor", {{"label", "other"}}, "window `other` not found"},
      {"webview",
       "webview_size",
       {{"label", 3}},
       "invalid args `label` for command `webview_size`: expected a string"},
      {"webview", "webview_position", json::array(),
       "invalid args for command `webview_position`: expected an object"},
      {"webview",
       "internal_toggle_devtools",
       {{"label", json::object()}},
       "invalid args `label` for command `internal_toggle_devtools`: expected a string"},
      {"webview", "get_all_webviews", json(7),
       "invalid args for command `get_all_webviews`: expected an object"},
      {"webview", "webview_size", {{"label", "other"}}, "webview `other` not found"},
  };
  // One plug-in set serves every case; the streamed message names the plug-in, command and
  // arguments of any case that fails.
  auto plugins = plugins_with_fakes();
  for (const Case& c : cases) {
    EXPECT_EQ(call(plugins, c.plugin, c.command, c.args), "err:" + c.refusal)
        << c.plugin << "|" << c.command << " " << c.args.dump();
  }
}

TEST(BuiltinPlugins, ServeTheirCommandsThroughTheGivenServices) {
  auto plugins = plugins_with_fakes();
  // With no label member, title still resolves to the "main" window and replies with its title.
  EXPECT_EQ(call(plugins, "window", "title", json::object()), R"(ok:"Lumivex")");
  // Null arguments are accepted here, while the number 7 given to the same command is refused
  // above.
  EXPECT_EQ(call(plugins, "webview", "get_all_webviews", nullptr),
            R"(ok:[{"label":"main","windowLabel":"main"}])");
  EXPECT_EQ(call(plugins, "app", "version", nullptr), R"(ok:"1.2.4")");
}

}  // namespace
}  // namespace lumivex::shell
