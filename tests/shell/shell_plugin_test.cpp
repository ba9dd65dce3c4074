/*
 * Exercises the shell plug-in's open command with an opener script that appends its first argument
 * as a line to a file. The tests cover the scope pattern, the refusal of control characters,
 * argument checks, an opener that cannot start, and a plug-in whose setup never ran. Replies are
 * captured by a recording responder as "ok:" or "err:" strings. Because the opener runs detached,
 * opened() polls the file until a full line appears. A last test only inspects the link-opener
 * script's text for the fragments it must contain.
 */
#include "shell/plugins/shell_plugin.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "shell/task_pool.h"
#include "shell/testing/recording_responder.h"
#include "support/temp_dir.h"

namespace lumivex::shell {
namespace {

using testing::RecordingResponder;

class ShellPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opened_ = dir_ / "opened.txt";
    opener_ = dir_ / "opener";
    // Quoting "$1" keeps spaces in the address, so one call writes exactly one line.
    ASSERT_TRUE(
        test::write_file(opener_, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_ + "'\n"));
    ::chmod(opener_.c_str(), 0755);
    // setup must run before handle, because it prepares the open scope.
    plugin_ = make_shell_plugin({opener_});
    ASSERT_TRUE(plugin_->setup());
  }

  // handle returns false for a command the plug-in does not serve. Otherwise the outcome is read
  // from the responder.
  std::string open(nlohmann::json args, std::string_view command = "open") {
    auto reply = std::make_shared<RecordingResponder>();
    CommandCall call{std::string(command), std::move(args), {}, reply, &tasks_, {}};
    if (!plugin_->handle(call)) return "<not handled>";
    return reply->outcome();
  }

  // It polls up to 100 times with 20 ms pauses, about two seconds in all, and reads at most 4096
  // bytes. On timeout it returns whatever partial text it has, possibly empty, so the comparing
  // test fails.
  std::string opened() {
    std::string text;
    // The opener runs detached: wait until it has written its line.
    for (int i = 0; i < 100; ++i) {
      FILE* file = std::fopen(opened_.c_str(), "r");
      if (file != nullptr) {
        char buffer[4096];
        std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        text.assign(buffer, n);
        if (!text.empty() && text.back() == '\n') return text;
      }
      struct timespec pause {
        0, 20'000'000
      };
      nanosleep(&pause, nullptr);
    }
    return text;
  }

  test::TempDir dir_{"lumivex-shell-plugin"};
  std::string opened_;
  std::string opener_;
  std::unique_ptr<Plugin> plugin_;
  // Members are destroyed in reverse order of declaration, which is why the pool is declared last.
  TaskPool tasks_{2};  // joined first: no task outlives the plug-in
};

TEST_F(ShellPluginTest, OpensAMatchingAddressWithTheOpener) {
  EXPECT_EQ(plugin_->name(), "shell");
  // The space survives intact to the opener.
  EXPECT_EQ(open({{"path", "https://example.com/a b"}}), "ok:null");
  EXPECT_EQ(opened(), "https://example.com/a b\n");
}

TEST_F(ShellPluginTest, RefusesAnAddressOutsideTheScopeNamingThePattern) {
  for (const char* address : {"file:///etc/passwd", "https://a", "tel:1", "https://-x"}) {
    std::string outcome = open({{"path", address}});
    EXPECT_EQ(outcome.rfind("err:validation error", 0), 0u) << outcome;
    EXPECT_NE(outcome.find(std::string(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)")),
              std::string::npos)
        << outcome;
  }
  // Here \w+ takes "1" and .+ takes "2", so the address matches.
  EXPECT_EQ(open({{"path", "tel:12"}}), "ok:null");
  EXPECT_EQ(opened(), "tel:12\n");  // nothing refused reached the opener
}

TEST_F(ShellPluginTest, RefusesControlCharactersBeforeAnyOpenerStarts) {
  for (std::string address :
       {"https://ok.example/\nfile:///etc/passwd", "https://ok.example/\r", "https://ok.example/\t",
        "https://ok.example/\x7f", "https://ok.example/\xe2\x80\xa8x",
        "https://ok.example/\xe2\x80\xa9x"}) {
    // Each address begins with an allowed prefix, yet it is refused with the same scope message
    // before any opener starts.
    EXPECT_EQ(open({{"path", address}}),
              R"(err:validation error: the address does not match the open scope regex )"
              R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)")
        << address;
  }
  EXPECT_EQ(open({{"path", "tel:12"}}), "ok:null");
  EXPECT_EQ(opened(), "tel:12\n");  // the opener ran only for the last address
}

TEST_F(ShellPluginTest, ChecksItsArguments) {
  // A missing or non-string path, null args, and an unknown extra key are each refused, and the
  // error names the offending key.
  EXPECT_EQ(open(nlohmann::json::object()).rfind("err:invalid args `path`", 0), 0u);
  EXPECT_EQ(open({{"path", 5}}).rfind("err:invalid args `path`", 0), 0u);
  EXPECT_EQ(open(nullptr).rfind("err:invalid args `path`", 0), 0u);
  EXPECT_EQ(open({{"path", "tel:12"}, {"with", 3}}).rfind("err:invalid args `with`", 0), 0u);
  EXPECT_EQ(open({{"path", "tel:12"}}, "execute"), "<not handled>");
}

TEST_F(ShellPluginTest, ReportsAnOpenerThatCannotStart) {
  // The command is still accepted, and the failure to start arrives through the reply with the OS
  // error number.
  auto plugin = make_shell_plugin({dir_ / "missing-opener"});
  ASSERT_TRUE(plugin->setup());
  auto reply = std::make_shared<RecordingResponder>();
  CommandCall call{"open", {{"path", "https://example.com"}}, {}, reply, &tasks_, {}};
  ASSERT_TRUE(plugin->handle(call));
  std::string outcome = reply->outcome();
  EXPECT_EQ(outcome.rfind("err:failed to start ", 0), 0u) << outcome;
  // "(os error 2)" is the OS error number reported for the missing opener.
  EXPECT_NE(outcome.find("(os error 2)"), std::string::npos) << outcome;
}

TEST_F(ShellPluginTest, RefusesWithoutAScopeInsteadOfCrashing) {
  // A plug-in whose setup never ran has no compiled scope.
  auto plugin = make_shell_plugin({opener_});
  auto reply = std::make_shared<RecordingResponder>();
  CommandCall call{"open", {{"path", "https://example.com"}}, {}, reply, &tasks_, {}};
  ASSERT_TRUE(plugin->handle(call));
  EXPECT_EQ(reply->outcome(), "err:the open scope is not set up");
}

TEST(LinkOpenerScript, TestsThePrefixesInOrderAndTheBlankTarget) {
  // Only the text is checked. It must test the prefixes in this order and skip links whose target
  // is not _blank. It must match anchors, invoke the open command, install its listener on
  // DOMContentLoaded in the capture phase, and cancel the default click action.
  std::string_view script = LINK_OPENER_SCRIPT;
  auto at = [&](std::string_view text) { return script.find(text); };
  ASSERT_NE(at(R"("http://", "https://", "mailto:", "tel:")"), std::string_view::npos);
  EXPECT_NE(at(R"(link.target !== "_blank")"), std::string_view::npos);
  EXPECT_NE(at(R"(matches("a"))"), std::string_view::npos);
  EXPECT_NE(at(R"(invoke("plugin:shell|open", {path: href}))"), std::string_view::npos);
  EXPECT_NE(at(R"(addEventListener("DOMContentLoaded", install, true))"), std::string_view::npos);
  EXPECT_NE(at(R"(body.addEventListener("click", onClick))"), std::string_view::npos);
  EXPECT_NE(at("preventDefault()"), std::string_view::npos);
}

}  // namespace
}  // namespace lumivex::shell
