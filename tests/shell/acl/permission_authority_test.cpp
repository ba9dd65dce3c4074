/*
 * Tests PermissionAuthority, which decides whether a caller may run a command identifier; a caller
 * is a window label, a webview label and a page origin. Each test builds an authority from a
 * PermissionState and a front-end address. The state holds grant and denied lists, keyed by
 * identifier, of entries with a local or remote context and label globs. The front-end address
 * separates local pages from remote ones. check returns the target plugin, command and admitting
 * entries, or the ACL error text; decide_call adds plugin and command lookup errors. A final test
 * runs checks from several threads at once.
 */
#include "shell/acl/permission_authority.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// Dereferences the result without a check, so pass only patterns known to compile.
GlobPattern glob(const char* text) { return *compile_glob(text); }

GrantEntry local_window(const char* window) {
  GrantEntry entry;
  entry.context = LocalContext{};
  entry.window_labels.push_back(glob(window));
  return entry;
}

Url front_end() { return *parse_url("https://app.example.test/"); }

class PermissionAuthorityTest : public ::testing::Test {
 protected:
  // Builds a fresh state on each call. Title is granted to window main, and emit to panel-*
  // webviews or to window main. Join is granted to any window on docs pages, and menu new is both
  // granted and denied to main.
  static PermissionState state() {
    PermissionState s;
    s.grants["plugin:window|title"].push_back(local_window("main"));
    GrantEntry by_webview;
    by_webview.context = LocalContext{};
    by_webview.webview_labels.push_back(glob("panel-*"));
    s.grants["plugin:event|emit"].push_back(by_webview);
    s.grants["plugin:event|emit"].push_back(local_window("main"));
    GrantEntry remote;
    remote.context =
        RemoteContext{"https://docs.example.test/*", glob("https://docs.example.test/*")};
    remote.window_labels.push_back(glob("*"));
    s.grants["plugin:path|join"].push_back(remote);
    s.grants["plugin:menu|new"].push_back(local_window("main"));
    s.denied["plugin:menu|new"].push_back(local_window("main"));
    return s;
  }
};

// The origin is on the front-end host, so this caller's page counts as local.
const Caller kLocalMain{
    .window = "main", .webview = "main", .origin = "https://app.example.test/page"};

TEST_F(PermissionAuthorityTest, ClassifiesPagesBySchemeHostAndPort) {
  PermissionAuthority authority(state(), front_end());
  EXPECT_EQ(authority.classify_page("https://app.example.test/"), PageKind::local);
  // The host compares case-insensitively, an explicit 443 equals the default https port, and path,
  // query and fragment are ignored.
  EXPECT_EQ(authority.classify_page("https://APP.example.test:443/x?y#z"), PageKind::local);
  // A different port, scheme or subdomain, a non-network URL, or text that does not parse all
  // count as remote.
  EXPECT_EQ(authority.classify_page("https://app.example.test:444/"), PageKind::remote);
  EXPECT_EQ(authority.classify_page("http://app.example.test/"), PageKind::remote);
  EXPECT_EQ(authority.classify_page("https://x.app.example.test/"), PageKind::remote);
  EXPECT_EQ(authority.classify_page("about:blank"), PageKind::remote);
  EXPECT_EQ(authority.classify_page("not a url"), PageKind::remote);
}

TEST_F(PermissionAuthorityTest, AdmitsByWindowOrWebviewLabel) {
  PermissionAuthority authority(state(), front_end());
  // Webview main does not fit panel-*, so only the window entry admits this caller.
  auto by_window = authority.admitting_entries("plugin:event|emit", kLocalMain);
  ASSERT_EQ(by_window.size(), 1u);
  EXPECT_EQ(by_window[0].window_labels[0].text(), "main");

  auto both = authority.admitting_entries(
      "plugin:event|emit",
      {.window = "main", .webview = "panel-1", .origin = "https://app.example.test/"});
  EXPECT_EQ(both.size(), 2u);  // every fitting entry is retained

  auto by_webview = authority.admitting_entries(
      "plugin:event|emit",
      {.window = "other", .webview = "panel-1", .origin = "https://app.example.test/"});
  ASSERT_EQ(by_webview.size(), 1u);
  EXPECT_EQ(by_webview[0].webview_labels[0].text(), "panel-*");

  // An entry fits when either its window labels or its webview labels match; here neither does.
  EXPECT_TRUE(authority
                  .admitting_entries(
                      "plugin:event|emit",
                      {.window = "other", .webview = "main", .origin = "https://app.example.test/"})
                  .empty());
}

TEST_F(PermissionAuthorityTest, RemoteEntriesFitMatchingRemotePagesOnly) {
  PermissionAuthority authority(state(), front_end());
  Caller docs{.window = "main", .webview = "main", .origin = "https://docs.example.test/guide"};
  // The remote entry's glob fits this docs URL, and its window glob * fits main.
  auto admitted = authority.check("plugin:path|join", docs);
  ASSERT_TRUE(admitted) << admitted.error();
  EXPECT_EQ(admitted->admitted.size(), 1u);

  // A remote page whose URL the entry's glob rejects gets the ACL error text.
  EXPECT_EQ(authority
                .check("plugin:path|join",
                       {.window = "main", .webview = "main", .origin = "https://evil.test/"})
                .error(),
            "Command plugin:path|join not allowed by ACL");
  EXPECT_FALSE(authority.check("plugin:path|join", kLocalMain));  // remote entry, local page
  EXPECT_FALSE(authority.check("plugin:window|title", docs));     // local entry, remote page
}

TEST_F(PermissionAuthorityTest, AdmissibleOriginsAreTheFrontEndsUnlessRemotePagesAreGranted) {
  struct Case {
    const char* front_end;
    std::optional<std::vector<std::string>> origins;
  };
  const Case cases[] = {
      {"https://app.example.test/", std::vector<std::string>{"https://app.example.test"}},
      {"https://APP.example.test:443/a?b#c", std::vector<std::string>{"https://app.example.test"}},
      {"http://127.0.0.1:8080/x", std::vector<std::string>{"http://127.0.0.1:8080"}},
      {"http://[::1]:81/", std::vector<std::string>{"http://[::1]:81"}},
      {"file:///srv/app/index.html", std::nullopt},  // no origin of scheme, host and port
      {"custom://app/", std::nullopt},
  };
  PermissionState local_only = state();
  local_only.grants.erase("plugin:path|join");  // the one remote entry
  for (const Case& c : cases) {
    PermissionAuthority authority(local_only, *parse_url(c.front_end));
    EXPECT_EQ(authority.admissible_origins(), c.origins) << c.front_end;
  }
  // A remote entry may fit a page of any origin.
  PermissionAuthority with_remote(state(), front_end());
  EXPECT_EQ(with_remote.admissible_origins(), std::nullopt);
}

TEST_F(PermissionAuthorityTest, DeniedMapWins) {
  PermissionAuthority authority(state(), front_end());
  // Menu new is granted and denied to the same window, and the denial decides.
  EXPECT_EQ(authority.check("plugin:menu|new", kLocalMain).error(),
            "Command plugin:menu|new not allowed by ACL");
}

TEST_F(PermissionAuthorityTest, SplitsThePluginIdentifier) {
  PermissionState s;
  // Covers extra pipes, a missing pipe and empty parts after plugin:.
  for (const char* id :
       {"plugin:window|title", "plugin:a|b|c", "plugin:x", "plugin:", "plugin:|"}) {
    s.grants[id].push_back(local_window("main"));
  }
  PermissionAuthority authority(std::move(s), front_end());
  struct Case {
    const char* id;
    const char* plugin;
    const char* command;
  };
  // The plugin is the text up to the first pipe, and the command is the text up to the next pipe;
  // so a|b|c gives a and b, and a missing pipe leaves the command empty.
  for (const Case& c :
       {Case{"plugin:window|title", "window", "title"}, Case{"plugin:a|b|c", "a", "b"},
        Case{"plugin:x", "x", ""}, Case{"plugin:", "", ""}, Case{"plugin:|", "", ""}}) {
    SCOPED_TRACE(c.id);
    auto target = authority.check(c.id, kLocalMain);
    ASSERT_TRUE(target) << target.error();
    EXPECT_TRUE(target->to_plugin);
    EXPECT_EQ(target->plugin, c.plugin);
    EXPECT_EQ(target->command, c.command);
    EXPECT_EQ(target->admitted.size(), 1u);
  }
}

TEST_F(PermissionAuthorityTest, OwnCommandsAreTestedOnlyWithTheFlagOrFromRemotePages) {
  PermissionAuthority untested(state(), front_end());
  // With check_own_commands unset, an identifier without the plugin: prefix passes from a local
  // page with no admitting entries.
  auto target = untested.check("greet", kLocalMain);
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->to_plugin);
  EXPECT_EQ(target->command, "greet");
  EXPECT_TRUE(target->admitted.empty());
  // The same command from a page outside the front end is still refused.
  EXPECT_EQ(
      untested
          .check("greet", {.window = "main", .webview = "main", .origin = "https://other.test/"})
          .error(),
      "Command greet not allowed by ACL");

  PermissionState flagged = state();
  flagged.check_own_commands = true;
  flagged.grants["greet"].push_back(local_window("main"));
  PermissionAuthority tested(std::move(flagged), front_end());
  // Once the flag is set, own commands need a grant just as plugin commands do; wave has none, so
  // it is refused.
  EXPECT_EQ(tested.check("wave", kLocalMain).error(), "Command wave not allowed by ACL");
  auto greet = tested.check("greet", kLocalMain);
  ASSERT_TRUE(greet);
  EXPECT_FALSE(greet->to_plugin);
  EXPECT_EQ(greet->admitted.size(), 1u);
}

TEST_F(PermissionAuthorityTest, DecideCallAddsTheDispatchErrors) {
  PermissionAuthority authority(state(), front_end());
  // The predicate reports whether a plugin name exists.
  auto none = [](std::string_view) { return false; };
  auto all = [](std::string_view) { return true; };
  // A granted plugin command still fails when the predicate rejects its plugin, and a null
  // predicate gives the same result.
  EXPECT_EQ(decide_call(authority, "plugin:window|title", kLocalMain, none).error(),
            "plugin window not found");
  EXPECT_TRUE(decide_call(authority, "plugin:window|title", kLocalMain, all));
  // Greet passes the ACL as an own command, yet decide_call reports it not found even though the
  // predicate accepts every name.
  EXPECT_EQ(decide_call(authority, "greet", kLocalMain, all).error(), "Command greet not found");
  // An ungranted plugin command gets the ACL error even though its plugin exists.
  EXPECT_EQ(decide_call(authority, "plugin:window|close", kLocalMain, all).error(),
            "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(decide_call(authority, "plugin:window|title", kLocalMain, nullptr).error(),
            "plugin window not found");
}

TEST(PermissionAuthorityTexts, ErrorTexts) {
  EXPECT_EQ(not_allowed_text("plugin:x|y"), "Command plugin:x|y not allowed by ACL");
  EXPECT_EQ(plugin_not_found_text("tray"), "plugin tray not found");
  EXPECT_EQ(command_not_found_text("nope"), "Command nope not found");
}

TEST_F(PermissionAuthorityTest, DecisionsFromManyThreadsAgree) {
  PermissionAuthority authority(state(), front_end());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Threads alternate between a local and a remote page, so that no
  // decision reads another page's address.
  const Caller docs{
      .window = "main", .webview = "main", .origin = "https://docs.example.test/guide"};
  for (int t = 0; t < 4; ++t) {
    // Each thread runs 500 iterations of three checks; the page depends on i + t, so threads use
    // different pages at the same moment.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        bool local = (i + t) % 2 == 0;
        const Caller& origin = local ? kLocalMain : docs;
        // Title should pass only from the local page, join only from docs, and close never; each
        // mismatch increments the atomic counter.
        if (bool(authority.check("plugin:window|title", origin)) != local) ++wrong;
        if (bool(authority.check("plugin:path|join", origin)) == local) ++wrong;
        if (authority.check("plugin:window|close", origin)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace lumivex::shell
