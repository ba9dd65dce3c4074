/*
 * Checks the command grants in the built AppContext and how they drive call decisions. There are
 * 93 keys in byte order, matching the default-set commands of every catalogued command table. Each
 * entry is confined to local context in the window labelled main. resolve_command_grants reports
 * bad references, self-cycles and denials. decide_call, given a PermissionAuthority and
 * registered(), admits, refuses or fails to route page calls by origin, window and exact
 * identifier. registered() leaves tray out, so tray grants pass the check but find no plug-in.
 */
#include "main/command_grants.h"

#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "main/app_context.h"
#include "main/permission_manifests.h"
#include "shell/acl/permission_authority.h"
#include "shell/plugins/builtin_plugins.h"

namespace lumivex::app {
namespace {

using shell::Caller;
using shell::CommandGrants;

const shell::AppContext& context() {
  static const shell::AppContext built = build_app_context({});
  return built;
}

// The grants map is keyed by identifier; each value is a list of grant entries.
const CommandGrants& grants() { return context().permissions.grants; }

TEST(CommandGrants, NinetyThreeKeysInByteOrder) {
  // Keys sort by bytes, so a key sorts just before its own extensions: "remove" is followed by
  // "remove_at", and "set_icon" by "set_icon_as_template".
  EXPECT_EQ(grants().size(), 93u);
  EXPECT_EQ(grants().begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(grants().rbegin()->first, "plugin:window|title");
  // Returns the key after id; id must be present and must not be the last key.
  auto after = [](const char* id) { return std::next(grants().find(id))->first; };
  EXPECT_EQ(after("plugin:menu|remove"), "plugin:menu|remove_at");
  EXPECT_EQ(after("plugin:tray|set_icon"), "plugin:tray|set_icon_as_template");
  EXPECT_EQ(after("plugin:tray|set_icon_as_template"), "plugin:tray|set_icon_with_as_template");
  EXPECT_EQ(after("plugin:app|remove_listener"), "plugin:app|shell_version");
}

TEST(CommandGrants, TheDefaultSetCommandsOfEveryTable) {
  // Grants per namespace, and exactly the commands that each command table
  // puts in its namespace's default set.
  const std::map<std::string, std::size_t> counts = {
      {"app", 8},       {"event", 4}, {"image", 5}, {"menu", 22},   {"path", 8},
      {"resources", 1}, {"shell", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  std::set<std::string> want;
  std::map<std::string, std::size_t> got_counts;
  // want gets "plugin:<ns>|<name>" for each command flagged in_default_set in every catalogued
  // namespace.
  for (const shell::CommandNamespace* space : shell::catalogued_namespaces()) {
    std::string ns(plugin_namespace(space->manifest));
    for (const auto& command : space->commands) {
      if (command.in_default_set) want.insert("plugin:" + ns + "|" + std::string(command.name));
    }
  }
  std::set<std::string> got;
  for (const auto& [id, entries] : grants()) {
    got.insert(id);
    // substr(7, ...) skips the 7-byte "plugin:" prefix and stops at '|', so "plugin:window|title"
    // counts toward "window".
    ++got_counts[id.substr(7, id.find('|') - 7)];
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(got_counts, counts);
}

TEST(CommandGrants, EveryEntryIsLocalInWindowMain) {
  // Each grant has one entry: local context, the single window label "main" matched
  // case-sensitively, no webview labels and no scope key.
  for (const auto& [id, entries] : grants()) {
    SCOPED_TRACE(id);
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries[0];
    EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(entry.context));
    ASSERT_EQ(entry.window_labels.size(), 1u);
    EXPECT_EQ(entry.window_labels[0].text(), "main");
    EXPECT_TRUE(entry.window_labels[0].matches("main"));
    EXPECT_FALSE(entry.window_labels[0].matches("Main"));
    EXPECT_TRUE(entry.webview_labels.empty());
    EXPECT_FALSE(entry.scope_key);
  }
  // Nothing is denied, no scopes are set, and own commands are not checked.
  EXPECT_TRUE(context().permissions.denied.empty());
  EXPECT_TRUE(context().permissions.scopes.by_key.empty());
  EXPECT_TRUE(context().permissions.scopes.by_namespace.empty());
  EXPECT_FALSE(context().permissions.check_own_commands);
}

TEST(CommandGrants, ResolutionErrorsAndDenials) {
  auto manifests = build_permission_manifests();
  // Wraps one GrantDeclaration for the given window in a one-element span, so each call resolves a
  // single declaration.
  auto resolve = [&](std::vector<std::string_view> refs, std::string_view window = "main") {
    GrantDeclaration grant{window, true, refs};
    return resolve_command_grants(manifests, std::span<const GrantDeclaration>(&grant, 1));
  };
  // Unknown namespace, unqualified name and unknown permission each produce their own error text.
  EXPECT_EQ(resolve({"core:nothing:default"}).error(),
            "unknown permission namespace in core:nothing:default");
  EXPECT_EQ(resolve({"default"}).error(), "unqualified permission reference default");
  EXPECT_EQ(resolve({"core:window:allow-nothing"}).error(),
            "unknown permission core:window:allow-nothing");
  // The window label "[main" makes resolution fail; only the failure is checked, not its text.
  EXPECT_FALSE(resolve({"shell:default"}, "[main"));

  // An allow and a deny resolve into separate allowed and denied sets, each holding the
  // plugin:<ns>|<command> form.
  auto single = resolve({"core:window:allow-close", "shell:deny-execute"});
  ASSERT_TRUE(single) << single.error();
  EXPECT_EQ(single->allowed.size(), 1u);
  EXPECT_TRUE(single->allowed.contains("plugin:window|close"));
  EXPECT_EQ(single->denied.size(), 1u);
  EXPECT_TRUE(single->denied.contains("plugin:shell|execute"));

  // Putting shell's default set inside itself forms a cycle; the test expects resolution to fail
  // rather than loop.
  manifests["shell"].default_set->permissions.push_back("shell:default");  // a cycle
  EXPECT_FALSE(resolve({"shell:default"}));

  // plugin_namespace drops a leading "core:" and leaves a bare name as it is.
  EXPECT_EQ(plugin_namespace("core:window"), "window");
  EXPECT_EQ(plugin_namespace("shell"), "shell");
}

// The shell's registered plug-ins: no tray.
bool registered(std::string_view ns) {
  for (const char* name :
       {"path", "event", "window", "webview", "app", "resources", "image", "menu", "shell"}) {
    if (ns == name) return true;
  }
  return false;
}

TEST(CommandGrants, OutcomeOfPageCalls) {
  const shell::PermissionAuthority authority(context().permissions,
                                             context().configuration.front_end_address);
  const std::string_view home = "https://app.lumivex.studio/";
  // An empty outcome means admitted and dispatched to a plug-in; any other text is the exact
  // expected error.
  const std::string ok = "";  // admitted and dispatched
  struct Row {
    std::string_view page;
    std::string_view window;
    std::string_view identifier;
    std::string outcome;
  };
  auto refused = [](std::string_view id) { return shell::not_allowed_text(id); };
  // Origins: host case and an explicit :443 do not matter, but another port, subdomain or scheme
  // is refused, as are a blank page and no origin. Identifiers are compared byte for byte. One
  // without the "plugin:" prefix that passes the origin check reports "Command <id> not found",
  // hence the double space for a leading blank. From a foreign origin the refusal comes first, so
  // the permission check precedes the lookup.
  const Row rows[] = {
      // The product page, also under other paths, queries and fragments.
      {home, "main", "plugin:window|title", ok},
      {"https://app.lumivex.studio/projects/42?tab=media#top", "main", "plugin:window|title", ok},
      {"https://app.lumivex.studio", "main", "plugin:window|title", ok},
      {"https://APP.lumivex.studio:443/x", "main", "plugin:window|title", ok},
      {home, "main", "plugin:app|shell_version", ok},
      {home, "main", "plugin:shell|open", ok},
      {home, "main", "plugin:menu|remove_at", ok},
      {home, "main", "plugin:resources|close", ok},
      // Other origins.
      {"https://www.app.lumivex.studio/", "main", "plugin:window|title",
       refused("plugin:window|title")},
      {"https://lumivex.studio/", "main", "plugin:window|title", refused("plugin:window|title")},
      {"https://app.lumivex.studio:8443/", "main", "plugin:window|title",
       refused("plugin:window|title")},
      {"http://app.lumivex.studio/", "main", "plugin:window|title", refused("plugin:window|title")},
      {"about:blank", "main", "plugin:window|title", refused("plugin:window|title")},
      {"", "main", "plugin:window|title", refused("plugin:window|title")},
      // Commands without a grant.
      {home, "main", "plugin:window|close", refused("plugin:window|close")},
      {home, "main", "plugin:window|set_title", refused("plugin:window|set_title")},
      {home, "main", "plugin:webview|create_webview_window",
       refused("plugin:webview|create_webview_window")},
      {home, "main", "plugin:shell|execute", refused("plugin:shell|execute")},
      {home, "main", "plugin:shell|kill", refused("plugin:shell|kill")},
      {home, "main", "plugin:shell|spawn", refused("plugin:shell|spawn")},
      {home, "main", "plugin:shell|stdin_write", refused("plugin:shell|stdin_write")},
      {home, "main", "plugin:app|app_hide", refused("plugin:app|app_hide")},
      // Byte-for-byte identifiers.
      {home, "main", "plugin:Window|title", refused("plugin:Window|title")},
      {home, "main", "plugin:window|Title", refused("plugin:window|Title")},
      {home, "main", "plugin:window|title ", refused("plugin:window|title ")},
      {home, "main", " plugin:window|title", "Command  plugin:window|title not found"},
      {home, "main", "Plugin:window|title", "Command Plugin:window|title not found"},
      {home, "main", "plugin:", refused("plugin:")},
      {home, "main", "plugin:window", refused("plugin:window")},
      {home, "main", "plugin:window|title|x", refused("plugin:window|title|x")},
      // Identifiers without the prefix.
      {home, "main", "greet", "Command greet not found"},
      {home, "main", "", "Command  not found"},
      {"https://example.com/", "main", "greet", refused("greet")},
      // Windows other than main.
      {home, "Main", "plugin:window|title", refused("plugin:window|title")},
      {home, "main2", "plugin:window|title", refused("plugin:window|title")},
      {home, "", "plugin:window|title", refused("plugin:window|title")},
      // Tray grants pass and find no plug-in.
      {home, "main", "plugin:tray|new", "plugin tray not found"},
      {home, "main", "plugin:tray|set_show_menu_on_left_click", "plugin tray not found"},
      {"https://example.com/", "main", "plugin:tray|new", refused("plugin:tray|new")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(fmt::format("{} {} {}", row.page, row.window, row.identifier));
    Caller origin{
        .window = std::string(row.window), .webview = "main", .origin = std::string(row.page)};
    // registered decides which plug-ins exist; it is consulted only after the grant check admits
    // the call.
    auto decided = shell::decide_call(authority, row.identifier, origin, registered);
    if (row.outcome.empty()) {
      ASSERT_TRUE(decided) << decided.error();
      EXPECT_TRUE(decided->to_plugin);
      EXPECT_EQ(decided->admitted.size(), 1u);
      // An admitted call splits into plugin and command, which join back into the identifier
      // given.
      EXPECT_EQ("plugin:" + decided->plugin + "|" + decided->command, row.identifier);
    } else {
      ASSERT_FALSE(decided);
      EXPECT_EQ(decided.error(), row.outcome);
    }
  }
}

TEST(CommandGrants, EveryGrantIsAdmittedForTheProductPage) {
  const shell::PermissionAuthority authority(context().permissions,
                                             context().configuration.front_end_address);
  Caller origin{.window = "main", .webview = "main", .origin = "https://app.lumivex.studio/"};
  int tray = 0;
  for (const auto& [id, entries] : grants()) {
    // Tray grants are admitted but fail at routing because registered omits tray.
    auto decided = shell::decide_call(authority, id, origin, registered);
    if (id.starts_with("plugin:tray|")) {
      ++tray;
      EXPECT_EQ(decided.error(), "plugin tray not found");
    } else {
      EXPECT_TRUE(decided) << id << ": " << decided.error();
    }
    Caller other{.window = "main", .webview = "main", .origin = "https://evil.example/"};
    // The same identifier from an unrelated origin is refused by check itself, with the standard
    // not-allowed text.
    EXPECT_EQ(authority.check(id, other).error(), shell::not_allowed_text(id));
  }
  // 12 tray grants, matching the tray count in the per-namespace table.
  EXPECT_EQ(tray, 12);
}

}  // namespace
}  // namespace lumivex::app
