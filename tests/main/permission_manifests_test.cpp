/*
 * Checks the permission catalogue returned by build_permission_manifests. It maps each namespace
 * to a manifest that holds an allow- and a deny- permission for each command, plus a default set
 * whose references keep their stored order. The helpers read one shared catalogue that is built
 * once. The tests check counts, the identifier rule, key order, exact-text lookup, default-set
 * contents and which commands stay outside the defaults. The core namespace has no commands of its
 * own; its default set only names the other namespaces' default sets.
 */
#include "main/permission_manifests.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace lumivex::app {
namespace {

using shell::PermissionManifests;

// Built on the first call and shared by every test; C++ initialises a function-local static only
// once.
const PermissionManifests& catalogue() {
  static const PermissionManifests manifests = build_permission_manifests();
  return manifests;
}

// Returns keys in the map's iteration order, so the tests can compare orders as plain vectors;
// they expect that order to be byte order.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Dereferences default_set without a check, so call it only for a namespace whose manifest has a
// default set.
const shell::PermissionSet& default_set(std::string_view ns) {
  return *catalogue().at(std::string(ns)).default_set;
}

// The commands that a namespace's default set allows, in stored order.
std::vector<std::string> default_commands(std::string_view ns) {
  const auto& manifest = catalogue().at(std::string(ns));
  std::vector<std::string> commands;
  // Each reference must be a key in this manifest's own permissions, or at throws
  // std::out_of_range; core's references name other manifests, and its permissions are empty, so
  // this helper does not work for core.
  for (const auto& reference : manifest.default_set->permissions) {
    for (const auto& c : manifest.permissions.at(reference).allowed_commands) commands.push_back(c);
  }
  return commands;
}

TEST(PermissionManifests, NamespacesInByteOrder) {
  // Byte order puts core before core:app because a prefix sorts first, and it puts shell after
  // every core: name.
  EXPECT_EQ(keys_of(catalogue()),
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "shell"}));
}

TEST(PermissionManifests, CountsPerNamespace) {
  struct Row {
    const char* ns;
    std::size_t commands, defaults;
  };
  // Each row holds a namespace, its command count and its default-set size; core has no commands
  // but nine default references.
  const Row rows[] = {{"core", 0, 9},           {"core:app", 15, 8},   {"core:event", 4, 4},
                      {"core:image", 5, 5},     {"core:menu", 22, 22}, {"core:path", 8, 8},
                      {"core:resources", 1, 1}, {"core:tray", 12, 12}, {"core:webview", 18, 4},
                      {"core:window", 78, 28},  {"shell", 5, 1}};
  std::size_t commands = 0, permissions = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ns);
    const auto& manifest = catalogue().at(row.ns);
    // Each command has one allow- and one deny- permission, so the map holds twice the command
    // count; for example, 78 window commands give 156 entries.
    EXPECT_EQ(manifest.permissions.size(), 2 * row.commands);
    EXPECT_EQ(manifest.default_set->permissions.size(), row.defaults);
    commands += row.commands;
    permissions += manifest.permissions.size();
  }
  // The rows sum to 168 commands (0+15+4+5+22+8+1+12+18+78+5), and doubling that gives 336
  // permissions across the catalogue.
  EXPECT_EQ(commands, 168u);
  EXPECT_EQ(permissions, 336u);
}

TEST(PermissionManifests, EveryPermissionFollowsTheIdentifierRule) {
  for (const auto& [ns, manifest] : catalogue()) {
    SCOPED_TRACE(ns);
    std::vector<std::string> allows, denies;
    for (const auto& [key, permission] : manifest.permissions) {
      // The map key must equal the permission's own identifier, and no permission may carry a
      // description or a scope.
      EXPECT_EQ(key, permission.identifier);
      EXPECT_FALSE(permission.description);
      EXPECT_FALSE(permission.allowed_scope);
      EXPECT_FALSE(permission.denied_scope);
      // A key that does not start with allow- is treated as a deny- key; its named list must hold
      // exactly one command, and the opposite list must be empty.
      bool allow = key.starts_with("allow-");
      const auto& named = allow ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allow ? permission.denied_commands : permission.allowed_commands;
      ASSERT_EQ(named.size(), 1u) << key;
      EXPECT_TRUE(other.empty()) << key;
      // Commands use underscores, never hyphens, and permission_identifier turns a command back
      // into its key; for example, allow- plus stdin_write gives allow-stdin-write.
      EXPECT_EQ(named[0].find('-'), std::string::npos);
      EXPECT_EQ(shell::permission_identifier(allow ? "allow-" : "deny-", named[0]), key);
      (allow ? allows : denies).push_back(named[0]);
    }
    // All allow- identifiers first, then the deny- identifiers of the same commands.
    EXPECT_EQ(allows, denies);
    // Counts the keys before the first deny- key; matching the allow count shows that no allow-
    // key sorts after a deny- key, because a comes before d.
    std::size_t first_deny = 0;
    for (const auto& key : keys_of(manifest.permissions)) {
      if (key.starts_with("deny-")) break;
      ++first_deny;
    }
    EXPECT_EQ(first_deny, allows.size());
  }
}

TEST(PermissionManifests, DefaultSetsAndEmptyMembers) {
  for (const auto& [ns, manifest] : catalogue()) {
    SCOPED_TRACE(ns);
    // Every manifest, core included, must have a default set named default with an empty
    // description, and no other named sets.
    ASSERT_TRUE(manifest.default_set);
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(manifest.sets.empty());
    EXPECT_FALSE(manifest.json_value);
    const auto& refs = manifest.default_set->permissions;
    // Copying the references into a set and comparing the sizes detects duplicates.
    EXPECT_EQ(std::set<std::string>(refs.begin(), refs.end()).size(), refs.size());
    for (const auto& ref : refs) {
      // Core's references take the form core:<namespace>:default; every other namespace refers
      // only to allow- keys in its own manifest.
      if (ns == "core") {
        EXPECT_TRUE(ref.starts_with("core:") && ref.ends_with(":default")) << ref;
      } else {
        EXPECT_TRUE(ref.starts_with("allow-")) << ref;
        EXPECT_TRUE(manifest.permissions.contains(ref)) << ref;
      }
    }
  }
}

TEST(PermissionManifests, CoreManifestRefersToNineSets) {
  const auto& core = catalogue().at("core");
  EXPECT_TRUE(core.permissions.empty());
  // The expected order is not alphabetical, which shows the default set keeps the order in which
  // it was stored.
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (const auto& ref : core.default_set->permissions) {
    // split_set_reference separates a reference into a manifest name and a set name; for example,
    // core:path:default gives manifest core:path and set default, and that manifest must be in the
    // catalogue.
    auto split = shell::split_set_reference(ref);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->set, "default");
    EXPECT_TRUE(catalogue().contains(std::string(split->manifest))) << ref;
  }
}

// a comes directly before b in the map.
void expect_adjacent(const std::map<std::string, shell::Permission>& map, const char* a,
                     const char* b) {
  // An ASSERT failure inside this void helper returns only from the helper, and the calling test
  // goes on to its next check.
  auto it = map.find(a);
  ASSERT_NE(it, map.end()) << a;
  // Moves to the next key; a failure here means a was the last key in the map.
  ASSERT_NE(++it, map.end()) << a;
  EXPECT_EQ(it->first, b);
}

TEST(PermissionManifests, KeyOrderNeighbours) {
  const auto& menu = catalogue().at("core:menu").permissions;
  const auto& tray = catalogue().at("core:tray").permissions;
  const auto& window = catalogue().at("core:window").permissions;
  // A key that is a prefix of another sorts directly before it, as allow-remove does before
  // allow-remove-at.
  expect_adjacent(menu, "allow-remove", "allow-remove-at");
  expect_adjacent(tray, "allow-set-icon", "allow-set-icon-as-template");
  expect_adjacent(tray, "allow-set-icon-as-template", "allow-set-icon-with-as-template");
  expect_adjacent(window, "allow-set-size", "allow-set-size-constraints");
  expect_adjacent(window, "allow-set-size-constraints", "allow-set-skip-taskbar");
  // Byte comparison decides at the first differing character: maximiza comes before maximize
  // because a precedes e.
  expect_adjacent(window, "allow-is-maximizable", "allow-is-maximized");
  expect_adjacent(window, "allow-set-title", "allow-set-title-bar-style");
  expect_adjacent(window, "allow-set-always-on-bottom", "allow-set-always-on-top");
  // The last allow- key is followed directly by the first deny- key, so the two groups never
  // interleave.
  expect_adjacent(window, "allow-unminimize", "deny-activity-name");
  EXPECT_EQ(window.begin()->first, "allow-activity-name");
  EXPECT_EQ(window.rbegin()->first, "deny-unminimize");
  expect_adjacent(catalogue().at("core:app").permissions, "allow-set-dock-visibility",
                  "allow-shell-version");
  // Stepping the catalogue iterator checks namespace order: webview comes before window (e before
  // i), and shell follows every core: key.
  auto it = catalogue().find("core:webview");
  EXPECT_EQ((++it)->first, "core:window");
  EXPECT_EQ((++it)->first, "shell");
}

TEST(PermissionManifests, LookupsAreByExactText) {
  EXPECT_TRUE(catalogue().contains("core:webview"));
  // A prefix, a trailing space, a different case or a set reference does not find a namespace.
  for (const char* missing : {"core:web", "core:webvie", "core:webview ", "Core:webview",
                              "core:", "core:webview:default", ""}) {
    EXPECT_FALSE(catalogue().contains(missing)) << missing;
  }
  const auto& window = catalogue().at("core:window").permissions;
  EXPECT_TRUE(window.contains("allow-set-icon"));
  // Permission keys also need exact case and hyphens; an underscore in place of a hyphen does not
  // match.
  for (const char* missing : {"allow-set-ic", "allow-", "allow-set_icon", "Allow-set-icon"}) {
    EXPECT_FALSE(window.contains(missing)) << missing;
  }
}

TEST(PermissionManifests, SingleCommandPermissions) {
  const auto& menu = catalogue().at("core:menu").permissions;
  // The hyphenated key maps back to the single underscored command set_as_windows_menu_for_nsapp,
  // and only in allowed_commands.
  const auto& allow = menu.at("allow-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_TRUE(allow.denied_commands.empty());
  const auto& deny = menu.at("deny-set-as-windows-menu-for-nsapp");
  EXPECT_TRUE(deny.allowed_commands.empty());
  EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"set_as_windows_menu_for_nsapp"});

  const auto& shell = catalogue().at("shell").permissions;
  EXPECT_EQ(shell.at("deny-stdin-write").denied_commands, std::vector<std::string>{"stdin_write"});
  EXPECT_TRUE(shell.at("deny-stdin-write").allowed_commands.empty());
  EXPECT_EQ(shell.at("allow-stdin-write").allowed_commands,
            std::vector<std::string>{"stdin_write"});
  // Five shell commands give ten keys: the five allow- keys in byte order, then the five deny-
  // keys.
  EXPECT_EQ(keys_of(shell),
            (std::vector<std::string>{"allow-execute", "allow-kill", "allow-open", "allow-spawn",
                                      "allow-stdin-write", "deny-execute", "deny-kill", "deny-open",
                                      "deny-spawn", "deny-stdin-write"}));
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrder) {
  // allow-version comes before allow-name here, so the stored order is kept, not sorted.
  EXPECT_EQ(
      default_set("core:app").permissions,
      (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version",
                                "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                "allow-remove-listener", "allow-supports-multiple-windows"}));
  EXPECT_EQ(
      default_set("core:event").permissions,
      (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  // For the longer sets, only the first and last references are pinned.
  EXPECT_EQ(default_set("core:path").permissions.front(), "allow-resolve-directory");
  EXPECT_EQ(default_set("core:path").permissions.back(), "allow-is-absolute");
  EXPECT_EQ(default_set("core:menu").permissions.front(), "allow-new");
  EXPECT_EQ(default_set("core:menu").permissions.back(), "allow-set-icon");
  EXPECT_EQ(default_set("core:tray").permissions.back(), "allow-set-show-menu-on-left-click");
  EXPECT_EQ(default_set("core:webview").permissions,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                      "allow-webview-size", "allow-internal-toggle-devtools"}));
  EXPECT_EQ(default_set("core:window").permissions.front(), "allow-get-all-windows");
  EXPECT_EQ(default_set("core:window").permissions.back(), "allow-internal-toggle-maximize");
  EXPECT_EQ(default_set("shell").permissions, std::vector<std::string>{"allow-open"});
}

TEST(PermissionManifests, CommandsOutsideEveryDefaultSet) {
  struct Row {
    const char* ns;
    std::vector<std::string> outside;
  };
  // Outside commands are listed in the byte order of their allow- keys, because the loop walks the
  // permissions map.
  const Row rows[] = {
      {"core:app",
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"}},
      {"shell", {"execute", "kill", "spawn", "stdin_write"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ns);
    // Gathers the commands reachable through the default set; each allow- permission whose command
    // is not among them is recorded and must still have a deny- counterpart.
    auto defaults = default_commands(row.ns);
    std::vector<std::string> outside;
    for (const auto& [key, permission] : catalogue().at(row.ns).permissions) {
      if (!key.starts_with("allow-")) continue;
      // Index 0 is valid because every allow- permission holds exactly one allowed command.
      const auto& command = permission.allowed_commands[0];
      if (std::find(defaults.begin(), defaults.end(), command) == defaults.end()) {
        outside.push_back(command);
        EXPECT_TRUE(catalogue().at(row.ns).permissions.contains(
            shell::permission_identifier("deny-", command)));
      }
    }
    EXPECT_EQ(outside, row.outside);
  }
}

TEST(PermissionManifests, WindowDefaultSetHoldsQueriesAndOneAction) {
  const auto& refs = default_set("core:window").permissions;
  // Looks a reference up by its exact text in the default set's stored list.
  auto holds = [&](const char* id) {
    return std::find(refs.begin(), refs.end(), id) != refs.end();
  };
  // The internal maximize toggle is in the default set, while the public toggle-maximize and
  // maximize are not.
  EXPECT_TRUE(holds("allow-internal-toggle-maximize"));
  EXPECT_FALSE(holds("allow-toggle-maximize"));
  EXPECT_TRUE(holds("allow-is-maximized"));
  EXPECT_FALSE(holds("allow-maximize"));
  auto commands = default_commands("core:window");
  // The 28 default references yield 28 distinct commands, and none of them begins with set_.
  EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()).size(), 28u);
  for (const auto& command : commands) EXPECT_FALSE(command.starts_with("set_")) << command;
  // The shell default set grants only open; execute, kill, spawn and stdin_write stay outside it.
  EXPECT_EQ(default_commands("shell"), std::vector<std::string>{"open"});
}

}  // namespace
}  // namespace lumivex::app
