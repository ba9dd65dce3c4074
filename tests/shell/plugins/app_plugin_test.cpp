#include "shell/plugins/app_plugin.h"

#include <gtest/gtest.h>

#include "shell/testing/recording_responder.h"

namespace lumivex::shell {
namespace {

std::string call(Plugin& plugin, const std::string& command, nlohmann::json args = {}) {
  testing::InlineTasks tasks;
  auto reply = std::make_shared<testing::RecordingResponder>();
  CommandCall call{command, std::move(args), {}, reply, &tasks, Caller{"main", "main"}};
  if (!plugin.handle(call)) return "<not handled>";
  return reply->outcome();
}

TEST(AppPlugin, AnswersTheIdentity) {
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

TEST(AppPlugin, ExtraArgumentsAreIgnored) {
  auto plugin = make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt});
  EXPECT_EQ(call(*plugin, "version", {{"unused", 1}}), R"(ok:"1.2.4")");
}

}  // namespace
}  // namespace lumivex::shell
