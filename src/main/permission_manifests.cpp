/*
 * Builds the catalogue: a "core" manifest that holds only a default set of references, then one
 * manifest for each catalogued namespace with an allow- and a deny- permission per command. A
 * namespace's default set lists the allow- identifiers of the commands flagged in_default_set;
 * deny- permissions never enter it.
 */
#include "main/permission_manifests.h"

#include <string_view>
#include <vector>

#include "shell/plugins/builtin_plugins.h"

namespace lumivex::app {
namespace {

using shell::Permission;
using shell::PermissionManifest;
using shell::PermissionSet;

// The `core` manifest has no commands; its default set refers to the default
// sets of the other core namespaces.
constexpr std::string_view CORE_DEFAULT_SET[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// Each permission covers exactly one command, placed in the allowed or the denied list according
// to allow.
Permission make_permission(std::string identifier, std::string_view command, bool allow) {
  Permission permission;
  permission.identifier = std::move(identifier);
  (allow ? permission.allowed_commands : permission.denied_commands).emplace_back(command);
  return permission;
}

PermissionSet default_set(std::vector<std::string> references) {
  PermissionSet set;
  // resolve_reference compares the set part of a reference against this identifier, so a reference
  // ending in "default" lands on this set rather than on a single permission.
  set.identifier = "default";
  set.permissions = std::move(references);
  return set;
}

}  // namespace

shell::PermissionManifests build_permission_manifests() {
  shell::PermissionManifests manifests;
  PermissionManifest core;
  core.default_set = default_set({std::begin(CORE_DEFAULT_SET), std::end(CORE_DEFAULT_SET)});
  manifests.insert_or_assign("core", std::move(core));

  // Every other namespace from the command table that its plug-in serves.
  for (const shell::CommandNamespace* space : shell::catalogued_namespaces()) {
    PermissionManifest manifest;
    std::vector<std::string> defaults;
    for (const shell::CommandName& command : space->commands) {
      for (bool allow : {true, false}) {
        std::string identifier =
            shell::permission_identifier(allow ? "allow-" : "deny-", command.name);
        if (allow && command.in_default_set) defaults.push_back(identifier);
        manifest.permissions.insert_or_assign(identifier,
                                              make_permission(identifier, command.name, allow));
      }
    }
    manifest.default_set = default_set(std::move(defaults));
    // insert_or_assign lets a later namespace with the same manifest name replace an earlier one
    // instead of failing.
    manifests.insert_or_assign(std::string(space->manifest), std::move(manifest));
  }
  return manifests;
}

}  // namespace lumivex::app
