/*
 * Checks the app plugin that make_app_plugin builds from a name, version, identifier and optional
 * bundle type. It answers identity commands and passes on commands it does not serve. With a
 * ListenerTable it registers and removes application event listeners tied to the calling webview.
 * Bad arguments come back as errors that name the argument, and unknown ones are ignored.
 */
#include "shell/plugins/app_plugin.h"

#include <gtest/gtest.h>

#include "shell/testing/recording_responder.h"

namespace lumivex::shell {
namespace {

// Runs one command as if sent from the "main" window and webview. The result is "ok:" or "err:"
// followed by the answer text, or "<not handled>" when the plugin passes on the command.
std::string call(Plugin& plugin, const std::string& command, nlohmann::json args = {}) {
  testing::InlineTasks tasks;
  auto reply = std::make_shared<testing::RecordingResponder>();
  CommandCall call{command, std::move(args), {}, reply, &tasks, Caller{.window = "main", .webview = "main"}};
  if (!plugin.handle(call)) return "<not handled>";
  return reply->outcome();
}

TEST(AppPlugin, AnswersTheIdentity) {
  // The fourth field is the bundle type: std::nullopt is answered as null, while "deb" comes back
  // as its text.
  auto plugin = make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt});
  const std::pair<const char*, std::string> cases[] = {
      {"name", R"(ok:"Lumivex")"},
      {"version", R"(ok:"1.2.4")"},
      {"identifier", R"(ok:"com.lumivex.desktop")"},
      {"shell_version", "ok:\"" + std::string(SHELL_VERSION) + "\""},
      {"supports_multiple_windows", "ok:true"},
      {"bundle_type", "ok:null"},
      // Catalogued but not served by this part of the plug-in.
      {"app_hide", "<not handled>"},
      {"default_window_icon", "<not handled>"},
      {"title", "<not handled>"},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(call(*plugin, command), expected) << command;
  }
}

TEST(AppPlugin, BundleTypeOfAPackagedBuild) {
  auto plugin = make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", "deb"});
  EXPECT_EQ(call(*plugin, "bundle_type"), R"(ok:"deb")");
}

TEST(AppPlugin, RegistersAndRemovesApplicationListeners) {
  // The table is shared with the plugin so the test can read and drop what the plugin's commands
  // store.
  auto listeners = std::make_shared<ListenerTable>();
  auto plugin =
      make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt}, listeners);
  // Listener ids count up from 1 in registration order, here 1 then 2, and each entry keeps its
  // handler number and the webview that registered it.
  EXPECT_EQ(call(*plugin, "register_listener", {{"event", "app:open"}, {"handler", 7}}), "ok:1");
  EXPECT_EQ(call(*plugin, "register_listener", {{"event", "app:open"}, {"handler", 8}}), "ok:2");
  ASSERT_EQ(listeners->of("app:open").size(), 2u);
  EXPECT_EQ(listeners->of("app:open")[0]->handler, 7u);
  EXPECT_EQ(listeners->of("app:open")[0]->registrant.webview, "main");
  // Removal answers null whatever it finds, so only the table shows that id 1 went.
  EXPECT_EQ(call(*plugin, "remove_listener", {{"event", "app:open"}, {"channelId", 1}}), "ok:null");
  // Removing it again, or an id of another event, changes nothing.
  EXPECT_EQ(call(*plugin, "remove_listener", {{"event", "app:open"}, {"channelId", 1}}), "ok:null");
  EXPECT_EQ(call(*plugin, "remove_listener", {{"event", "app:other"}, {"channelId", 2}}),
            "ok:null");
  ASSERT_EQ(listeners->of("app:open").size(), 1u);
  EXPECT_EQ(listeners->of("app:open")[0]->id, 2u);
  // The page's document went.
  listeners->drop_page("main");
  // drop_page takes a webview label and removes the listeners registered from it.
  EXPECT_TRUE(listeners->of("app:open").empty());
}

TEST(AppPlugin, ListenerRefusalsNameTheMember) {
  auto plugin = make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt});
  // A missing member and a wrongly typed one get different messages: a missing channelId reports
  // the range 1 to 9007199254740991, while 1.5 reports that a whole listener id is expected. "a b"
  // fails on the space, which is not among the allowed event-name characters.
  const std::tuple<const char*, nlohmann::json, std::string> cases[] = {
      {"register_listener",
       {{"handler", 1}},
       "err:invalid args `event` for command `register_listener`: missing, expected a string"},
      {"register_listener",
       {{"event", "a b"}, {"handler", 1}},
       "err:invalid args `event` for command `register_listener`: expected an event name: "
       "non-empty, only ASCII letters, digits, `-`, `/`, `:` and `_`"},
      {"register_listener",
       {{"event", "e"}, {"handler", -3}},
       "err:invalid args `handler` for command `register_listener`: expected a callback number "
       "from __LUMIVEX_INTERNALS__.callback()"},
      {"remove_listener",
       {{"event", "e"}},
       "err:invalid args `channelId` for command `remove_listener`: missing, expected a whole "
       "number from 1 to 9007199254740991"},
      {"remove_listener",
       {{"event", "e"}, {"channelId", 1.5}},
       "err:invalid args `channelId` for command `remove_listener`: expected a listener id (a "
       "whole number from 1)"},
  };
  for (const auto& [command, args, expected] : cases) {
    EXPECT_EQ(call(*plugin, command, args), expected) << command << " " << args.dump();
  }
}

TEST(AppPlugin, ExtraArgumentsAreIgnored) {
  auto plugin = make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt});
  // The unknown "unused" member does not stop the answer.
  EXPECT_EQ(call(*plugin, "version", {{"unused", 1}}), R"(ok:"1.2.4")");
}

}  // namespace
}  // namespace lumivex::shell
