/*
 * Drives the webview plug-in against a fake service holding two views: "main" in window "main" and
 * "side" in window "tools". The tests check listing, the position and size lookups, devtools
 * toggling, and the commands the plug-in declines. Without a label, a command acts on the caller's
 * web view, "main", and a label picks another view by its own name.
 */
#include "shell/plugins/webview_plugin.h"

#include <gtest/gtest.h>

#include "shell/plugins/webview_service-fake.h"
#include "shell/testing/plugin_call.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

class WebviewPluginTest : public ::testing::Test {
 protected:
  WebviewPluginTest() {
    // The raw pointer is taken before ownership moves into the plug-in. This lets tests change the
    // fake afterwards, and it stays valid while plugin_ lives.
    auto service = std::make_unique<FakeWebviewService>();
    webviews_ = service.get();
    // Each view has a label, its window's label, a rectangle given as position then size, and an
    // inspector-open flag.
    webviews_->views = {{"main", "main", {{0, 52}, {2560, 1628}}, false},
                        {"side", "tools", {{10, 20}, {300, 200}}, false}};
    plugin_ = make_webview_plugin(std::move(service));
  }

  std::string call(const std::string& command, json args = json::object()) {
    return testing::call_plugin(*plugin_, command, std::move(args));
  }

  FakeWebviewService* webviews_ = nullptr;
  std::unique_ptr<Plugin> plugin_;
};

TEST_F(WebviewPluginTest, ListsWebviewsWithTheirWindows) {
  EXPECT_EQ(call("get_all_webviews"),
            R"(ok:[{"label":"main","windowLabel":"main"},{"label":"side","windowLabel":"tools"}])");
}

TEST_F(WebviewPluginTest, PlaceInsideTheWindowOfTheCallerOrTheLabelledWebview) {
  EXPECT_EQ(call("webview_position"), R"(ok:{"x":0,"y":52})");
  // Object keys come out in sorted order, so height precedes width.
  EXPECT_EQ(call("webview_size"), R"(ok:{"height":1628,"width":2560})");
  EXPECT_EQ(call("webview_position", {{"label", "side"}}), R"(ok:{"x":10,"y":20})");
  // The plug-in ignores argument keys it does not use.
  EXPECT_EQ(call("webview_size", {{"label", "side"}, {"unused", true}}),
            R"(ok:{"height":200,"width":300})");
}

TEST_F(WebviewPluginTest, AnUnknownLabelIsRefusedByName) {
  // A window's label is not a web view's.
  for (const char* command : {"webview_position", "webview_size", "internal_toggle_devtools"}) {
    EXPECT_EQ(call(command, {{"label", "tools"}}), "err:webview `tools` not found") << command;
  }
}

TEST_F(WebviewPluginTest, DevtoolsAreRefusedInABuildWithoutThem) {
  // The fake starts without devtools, and the refusal leaves the inspector state untouched.
  EXPECT_EQ(call("internal_toggle_devtools"),
            "err:developer tools are not available in this build");
  EXPECT_FALSE(webviews_->view("main").inspector_open);
}

TEST_F(WebviewPluginTest, DevtoolsOpenAndCloseWhereTheBuildHasThem) {
  webviews_->devtools = true;
  EXPECT_EQ(call("internal_toggle_devtools"), "ok:null");
  EXPECT_TRUE(webviews_->view("main").inspector_open);
  EXPECT_FALSE(webviews_->view("side").inspector_open);
  // Each toggle flips only the targeted view, so the second call closes "main" and the labelled
  // call opens "side" alone.
  EXPECT_EQ(call("internal_toggle_devtools"), "ok:null");
  EXPECT_FALSE(webviews_->view("main").inspector_open);
  EXPECT_EQ(call("internal_toggle_devtools", {{"label", "side"}}), "ok:null");
  EXPECT_TRUE(webviews_->view("side").inspector_open);
}

TEST_F(WebviewPluginTest, CatalogedCommandsOutsideTheDefaultSetAreNotServed) {
  // "<not handled>" means the plug-in declined the command, as opposed to answering with an error.
  for (const char* command : {"create_webview_window", "print", "set_webview_zoom"}) {
    EXPECT_EQ(call(command), "<not handled>") << command;
  }
}

}  // namespace
}  // namespace lumivex::shell
