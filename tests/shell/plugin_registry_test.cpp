/*
 * Checks that the builtin plugins come in a fixed order and that none handles a command yet. It
 * also checks PluginRegistry's case-sensitive lookup by name and its refusal of a second plugin
 * with a name already taken, and lists the reserved plugin names.
 */
#include "shell/plugin_registry.h"

#include <gtest/gtest.h>

#include "shell/plugins/builtin_plugins.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/testing/recording_responder.h"

namespace lumivex::shell {
namespace {

TEST(BuiltinPlugins, AreRegisteredInOrderAndHandleNoCommandYet) {
  auto plugins = make_builtin_plugins({});
  std::vector<std::string> names;
  for (const auto& plugin : plugins) names.emplace_back(plugin->name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources",
                                      "image", "menu", std::string(CHANNEL_PLUGIN_NAME)}));
  testing::InlineTasks tasks;
  for (auto& plugin : plugins) {
    auto reply = std::make_shared<testing::RecordingResponder>();
    // Each plugin gets the same "title" call; a false return with no answer recorded means it
    // passed on the call.
    CommandCall call{"title", nullptr, {}, reply, &tasks, {}};
    EXPECT_FALSE(plugin->handle(call)) << plugin->name();
    EXPECT_EQ(reply->answers(), 0);
  }
}

TEST(PluginRegistry, FindsByNameAndRefusesDuplicates) {
  PluginRegistry registry;
  for (auto& plugin : make_builtin_plugins({})) ASSERT_TRUE(registry.add(std::move(plugin)));
  // "shell" is not a reserved name, so it registers beside the builtins.
  ASSERT_TRUE(registry.add(make_shell_plugin()));
  EXPECT_NE(registry.find("shell"), nullptr);
  EXPECT_NE(registry.find("window"), nullptr);
  EXPECT_EQ(registry.find("tray"), nullptr);
  EXPECT_EQ(registry.find("Shell"), nullptr);
  auto again = registry.add(make_shell_plugin());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "plugin shell is already registered");
}

TEST(PluginRegistry, ReservedNames) {
  for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image",
                           "menu", "tray", "core"}) {
    EXPECT_TRUE(is_reserved_plugin_name(name)) << name;
  }
  EXPECT_TRUE(is_reserved_plugin_name(CHANNEL_PLUGIN_NAME));
  EXPECT_FALSE(is_reserved_plugin_name("shell"));
  EXPECT_FALSE(is_reserved_plugin_name("Window"));
}

}  // namespace
}  // namespace lumivex::shell
