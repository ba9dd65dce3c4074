#include "shell/call_dispatch.h"

#include <gtest/gtest.h>

#include "main/app_context.h"
#include "shell/plugins/builtin_plugins.h"
#include "shell/plugins/webview_service-fake.h"
#include "shell/plugins/window_service-fake.h"
#include "shell/testing/recording_responder.h"

namespace lumivex::shell {
namespace {

using testing::InlineTasks;
using testing::RecordingResponder;

// A "shell" plug-in whose one command "open" answers with its argument.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  // Declines every command but "open" by returning false. For open it answers with the "path"
  // argument, or with an empty string when that argument is missing.
  bool handle(CommandCall& call) override {
    if (call.command != "open") return false;
    // Under this fixture's configuration, an admitted open call arrives with exactly one admitting
    // entry.
    EXPECT_EQ(call.admitted.size(), 1u);
    call.reply->resolve(call.args.value("path", std::string()));
    return true;
  }
};

class CallDispatchTest : public ::testing::Test {
 protected:
  CallDispatchTest() {
    AppContext context = app::build_app_context_for("https://app.example.test/", {});
    // The authority takes the context's permissions and its front-end address; the outcomes below
    // treat that address's origin as the product page.
    authority_ = std::make_unique<PermissionAuthority>(std::move(context.permissions),
                                                       context.configuration.front_end_address);
    BuiltinServices services;
    services.identity = AppIdentity{"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt};
    auto windows = std::make_unique<FakeWindowService>();
    // A single window labelled "main" and titled "Lumivex", which is what plugin:window|title
    // answers with.
    windows->windows.push_back({"main", "Lumivex", 1, Theme::light, {}, {}, {}});
    services.windows = std::move(windows);
    services.webviews = std::make_unique<FakeWebviewService>();
    for (auto& plugin : make_builtin_plugins(std::move(services))) {
      EXPECT_TRUE(plugins_.add(std::move(plugin)));
    }
    EXPECT_TRUE(plugins_.add(std::make_unique<EchoPlugin>()));
  }

  std::string call(std::string_view identifier, std::string_view origin,
                   std::string_view window = "main",
                   nlohmann::json args = nlohmann::json::object()) {
    auto reply = std::make_shared<RecordingResponder>();
    dispatcher().dispatch(identifier,
                          Caller{.window = std::string(window),
                                 .webview = std::string(window),
                                 .origin = std::string(origin)},
                          std::move(args), reply);
    // Every dispatch must answer exactly once, whether with a result or an error.
    EXPECT_EQ(reply->answers(), 1);
    return reply->outcome();
  }

  // Built anew for each call from the fixture's authority, registry and tasks.
  CallDispatcher dispatcher() { return CallDispatcher(*authority_, plugins_, tasks_); }

  std::unique_ptr<PermissionAuthority> authority_;
  PluginRegistry plugins_;
  InlineTasks tasks_;
};

TEST_F(CallDispatchTest, OutcomesForTheProductPage) {
  const std::string page = "https://app.example.test/any/path?q=1#f";
  struct Case {
    std::string identifier;
    std::string outcome;
  };
  // A registered command outside the permissions gives "not allowed by ACL". Identifiers match
  // case-sensitively and keep trailing spaces. A "plugin:" identifier without a "|" command is
  // refused by ACL, while one without the exact "plugin:" prefix is "not found". tray has no
  // plug-in here, so it gives "plugin tray not found". Missing arguments name both the argument
  // and the command.
  const Case cases[] = {
      {"plugin:window|title", R"(ok:"Lumivex")"},
      {"plugin:app|version", R"(ok:"1.2.4")"},
      {"plugin:app|register_listener",
       "err:invalid args `event` for command `register_listener`: missing, expected a string"},
      {"plugin:event|emit",
       "err:invalid args `event` for command `emit`: missing, expected a string"},
      {"plugin:tray|new", "err:plugin tray not found"},
      {"plugin:tray|set_icon_with_as_template", "err:plugin tray not found"},
      {"plugin:window|close", "err:Command plugin:window|close not allowed by ACL"},
      {"plugin:shell|execute", "err:Command plugin:shell|execute not allowed by ACL"},
      {"plugin:Window|title", "err:Command plugin:Window|title not allowed by ACL"},
      {"plugin:window|title ", "err:Command plugin:window|title  not allowed by ACL"},
      {"plugin:", "err:Command plugin: not allowed by ACL"},
      {"plugin:window", "err:Command plugin:window not allowed by ACL"},
      {"do_something", "err:Command do_something not found"},
      {"Plugin:window|title", "err:Command Plugin:window|title not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.identifier, page), c.outcome) << c.identifier;
}

TEST_F(CallDispatchTest, RemotePagesAndOtherWindowsAreRefused) {
  // Origins that differ from the product page by subdomain, port or scheme, and the empty origin,
  // are all refused, even for "do_something", which the product page gets as "not found".
  const char* remote_pages[] = {"https://evil.example/", "https://sub.app.example.test/",
                                "https://app.example.test:8443/", "http://app.example.test/", ""};
  for (const char* page : remote_pages) {
    EXPECT_EQ(call("plugin:window|title", page),
              "err:Command plugin:window|title not allowed by ACL")
        << page;
    EXPECT_EQ(call("do_something", page), "err:Command do_something not allowed by ACL") << page;
  }
  // Window labels must match exactly: neither "Main" nor "main2" counts as "main".
  EXPECT_EQ(call("plugin:window|title", "https://app.example.test/", "Main"),
            "err:Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(call("plugin:window|title", "https://app.example.test/", "main2"),
            "err:Command plugin:window|title not allowed by ACL");
}

TEST_F(CallDispatchTest, AdmittedCallsReachThePluginWithTheirArguments) {
  EXPECT_EQ(call("plugin:shell|open", "https://app.example.test/", "main", {{"path", "tel:12"}}),
            R"(ok:"tel:12")");
  // The second "|" ends the command name.
  EXPECT_EQ(call("plugin:shell|open|x", "https://app.example.test/"),
            "err:Command plugin:shell|open|x not allowed by ACL");
}

TEST_F(CallDispatchTest, ReadsTheArgumentsOnlyForAnAdmittedCallOfARegisteredPlugin) {
  struct Case {
    std::string identifier;
    std::string page;
    bool read;
    std::string outcome;
  };
  const Case cases[] = {
      // A refused caller cannot make the shell read or parse its body.
      {"plugin:shell|open", "https://evil.example/", false,
       "err:Command plugin:shell|open not allowed by ACL"},
      {"plugin:window|close", "https://app.example.test/", false,
       "err:Command plugin:window|close not allowed by ACL"},
      {"plugin:tray|new", "https://app.example.test/", false, "err:plugin tray not found"},
      {"do_something", "https://app.example.test/", false, "err:Command do_something not found"},
      {"plugin:shell|open", "https://app.example.test/", true, "err:arguments are not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier + " from " + c.page);
    bool read = false;
    auto reply = std::make_shared<RecordingResponder>();
    // Arguments are passed as a callable so the test can see whether the dispatcher ever reads
    // them. Only the admitted open call on a registered plug-in reads them, and its read error
    // becomes the reply.
    dispatcher().dispatch(
        c.identifier, Caller{.window = "main", .webview = "main", .origin = c.page},
        [&read]() -> tl::expected<nlohmann::json, std::string> {
          read = true;
          return tl::unexpected(std::string("arguments are not valid JSON"));
        },
        reply);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(reply->outcome(), c.outcome);
    EXPECT_EQ(reply->answers(), 1);
  }
}

}  // namespace
}  // namespace lumivex::shell
