// Resolving the build configuration's grants into the command grant table.
//
// A grant names a window, local pages and permission references ("core:default",
// "shell:default", or "<namespace>:<permission>"); resolve_command_grants()
// follows each reference through the catalogue (sets may refer to sets of
// other namespaces) down to the commands of the permissions, and makes one
// GrantEntry per command and grant with a freshly compiled window-label
// pattern. Errors name the reference that does
// not resolve. Callable from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "shell/acl/command_grant.h"
#include "shell/acl/permission.h"

namespace lumivex::app {

struct GrantDeclaration {
  std::string_view window;                        // window label pattern
  bool local = true;                              // local pages (no remote grants are declared)
  std::span<const std::string_view> permissions;  // "<namespace>:<set>" references
};

// Commands reached through "allow-" permissions are granted; a "deny-"
// permission in a referenced set denies its command.
struct ResolvedGrants {
  shell::CommandGrants allowed;
  shell::CommandGrants denied;
};

tl::expected<ResolvedGrants, std::string> resolve_command_grants(
    const shell::PermissionManifests& manifests, std::span<const GrantDeclaration> grants);

// The plug-in namespace that serves a manifest's commands: the text after
// "core:" for core manifests, the manifest name otherwise.
std::string_view plugin_namespace(std::string_view manifest);

}  // namespace lumivex::app
