#include "shell/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "main/app_context.h"
#include "shell/platform/platform-fake.h"
#include "shell/testing/recording_responder.h"
#include "shell/window_builder.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingResponder;

constexpr const char* kPage = "https://app.example.test/";

// A plug-in of the application's own; its setup notes itself in the
// platform's steps, with whether the menu was installed by then.
class NotingPlugin final : public Plugin {
 public:
  NotingPlugin(std::string name, FakePlatform** platform,
               tl::expected<void, std::string> outcome = {})
      : name_(std::move(name)), platform_(platform), outcome_(std::move(outcome)) {}

  std::string_view name() const override { return name_; }
  std::string_view page_script() const override { return "/* noting */"; }
  tl::expected<void, std::string> setup() override {
    FakePlatform& platform = **platform_;
    bool menu = platform.menus != nullptr && platform.menus->app_menu != nullptr;
    platform.steps.push_back(fmt::format("setup {}{}", name_, menu ? " with the menu" : ""));
    return outcome_;
  }
  bool handle(CommandCall&) override { return false; }

 private:
  std::string name_;
  FakePlatform** platform_;
  tl::expected<void, std::string> outcome_;
};

class BuilderTest : public ::testing::Test {
 protected:
  // Builds `builder` on a FakePlatform, which platform_ then points to.
  tl::expected<App, Error> build(Builder& builder) {
    return std::move(builder).build(
        app::build_app_context_for(kPage, {}),
        [this](PlatformSettings settings) -> tl::expected<std::unique_ptr<Platform>, Error> {
          auto platform = std::make_unique<FakePlatform>(std::move(settings));
          // A name of the platform's own, to tell it from the package's.
          platform->application_service.name = "Lumivex Desktop";
          platform_ = platform.get();
          return platform;
        });
  }

  // One page call from window `main`, as the bridge makes it.
  std::string call(std::string_view identifier, json args) {
    auto reply = std::make_shared<RecordingResponder>();
    platform_->connection.calls->dispatch(
        identifier, Caller{.window = "main", .webview = "main", .origin = kPage}, std::move(args),
        reply);
    return reply->outcome();
  }

  FakePlatform* platform_ = nullptr;
};

TEST_F(BuilderTest, BuildsInOrder) {
  Builder builder;
  builder.plugin(std::make_unique<NotingPlugin>("shell", &platform_));
  auto app = build(builder);
  ASSERT_TRUE(app) << app.error().text;
  // The platform first, the menu installed next, the plug-ins' services,
  // every plug-in set up, and the platform connected last.
  EXPECT_EQ(platform_->steps,
            (std::vector<std::string>{"page callbacks", "menu service", "window service",
                                      "webview service", "image decoder",
                                      "setup shell with the menu", "connect"}));
  EXPECT_EQ(platform_->settings.product_name, "Lumivex");
  EXPECT_EQ(platform_->settings.package_name, "Lumivex");
  EXPECT_FALSE(platform_->webviews->devtools);
  // The built-in plug-ins come first, the application's after them: their
  // page scripts are injected in that order.
  const ShellConnection& shell = platform_->connection;
  ASSERT_NE(shell.calls, nullptr);
  ASSERT_EQ(shell.page_scripts.size(), 10u);
  EXPECT_EQ(shell.page_scripts.back(), "/* noting */");
  EXPECT_EQ(call("plugin:app|name", json::object()), R"(ok:"Lumivex")");
  // No window exists until the setup step makes one.
  EXPECT_TRUE(platform_->application_service.windows.empty());
}

TEST_F(BuilderTest, InstallsTheDefaultMenuDuringTheBuild) {
  Builder builder;
  auto app = build(builder);
  ASSERT_TRUE(app) << app.error().text;
  const auto& menu = platform_->menus->app_menu;
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->id, "default-menu");
  ASSERT_EQ(menu->items.size(), 6u);
  EXPECT_EQ(menu->items[0]->text, "Lumivex");                          // the package's name
  EXPECT_EQ(menu->items[0]->items[0]->text, "About Lumivex Desktop");  // the platform's
  // Pages are handed copies of the same menu.
  json made = json::parse(call("plugin:menu|create_default", json::object()).substr(3));
  EXPECT_EQ(made["id"], "default-menu");
}

TEST_F(BuilderTest, RefusesTheShellsReservedPluginNames) {
  // The build stops there: the App and its platform are gone with it.
  for (const char* name : {"window", "menu", "core", "tray", "__lumivex_channel__"}) {
    SCOPED_TRACE(name);
    Builder builder;
    builder.plugin(std::make_unique<NotingPlugin>(name, &platform_));
    auto app = build(builder);
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().text, fmt::format("plugin name `{}` is reserved by the shell", name));
  }
}

TEST_F(BuilderTest, PluginAndPlatformFailuresFailTheBuild) {
  Builder failing;
  failing.plugin(
      std::make_unique<NotingPlugin>("shell", &platform_, tl::unexpected(std::string("no disk"))));
  auto app = build(failing);
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().text, "failed to set up plugin shell: no disk");

  Builder twice;
  twice.plugin(std::make_unique<NotingPlugin>("shell", &platform_));
  twice.plugin(std::make_unique<NotingPlugin>("shell", &platform_));
  EXPECT_FALSE(build(twice));

  Builder builder;
  auto without = std::move(builder).build(
      app::build_app_context_for(kPage, {}),
      [](PlatformSettings) -> tl::expected<std::unique_ptr<Platform>, Error> {
        return tl::unexpected(Error{"failed to initialize GTK: cannot open the display"});
      });
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().text, "failed to initialize GTK: cannot open the display");
}

class AppTest : public BuilderTest {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // The main window, as the application's setup step makes it.
  static tl::expected<void, Error> make_main_window(AppHandle& app) {
    auto page = parse_url(kPage);
    if (!page) return tl::unexpected(Error{page.error()});
    return WindowBuilder(app, "main", *page).title("Lumivex").build();
  }
};

TEST_F(AppTest, RunsTheSetupStepOnceThenEndsWithTheLoopsStatus) {
  int runs = 0;
  Builder builder;
  builder.setup([&runs](AppHandle& app) {
    auto made = make_main_window(app);
    std::fprintf(stderr, "setup step run %d\n", ++runs);
    return made;
  });
  auto app = build(builder);
  ASSERT_TRUE(app) << app.error().text;
  platform_->application_service.exit_status = 3;
  EXPECT_EXIT(app->run(), ::testing::ExitedWithCode(3),
              AllOf(HasSubstr("setup step run 1"), Not(HasSubstr("setup step run 2"))));
  // Building made no window and ran no step.
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(platform_->application_service.windows.empty());
}

TEST_F(AppTest, HandleMakesWindowsThroughThePlatform) {
  Builder builder;
  auto app = build(builder);
  ASSERT_TRUE(app) << app.error().text;
  AppHandle handle = app->handle();
  ASSERT_TRUE(make_main_window(handle));
  ASSERT_EQ(platform_->application_service.windows.size(), 1u);
  EXPECT_EQ(platform_->application_service.windows[0].label, "main");
  EXPECT_EQ(platform_->application_service.windows[0].title, "Lumivex");
  auto again = make_main_window(handle);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "a window with label `main` already exists");
}

TEST_F(AppTest, ASetupErrorIsTheSetupStop) {
  Builder builder;
  builder.setup([](AppHandle& app) -> tl::expected<void, Error> {
    if (auto made = make_main_window(app); !made) return made;
    return make_main_window(app);
  });
  auto app = build(builder);
  ASSERT_TRUE(app) << app.error().text;
  EXPECT_DEATH(app->run(),
               "Failed to setup app: error encountered during setup hook: a window with label "
               "`main` already exists");
}

TEST_F(AppTest, PageReplacementDropsThePagesObjects) {
  Builder builder;
  auto app = build(builder);
  ASSERT_TRUE(app) << app.error().text;
  std::string made = call("plugin:menu|new", {{"kind", "Menu"}, {"options", {{"id", "m"}}}});
  ASSERT_EQ(made, R"(ok:{"id":"m","rid":1})");
  const json menu = {{"rid", 1}, {"kind", "Menu"}};
  EXPECT_EQ(call("plugin:menu|items", menu), "ok:[]");
  // Another web view's new page leaves this page's objects alone.
  platform_->replace_page("other");
  EXPECT_EQ(call("plugin:menu|items", menu), "ok:[]");
  platform_->replace_page("main");
  EXPECT_THAT(call("plugin:menu|items", menu), HasSubstr("resource id 1"));
}

}  // namespace
}  // namespace lumivex::shell
