// The permission catalogue of the shell's commands and of the shell plug-in:
// one manifest per command namespace, each command with its "allow-" and
// "deny-" permission, and each namespace's default set. The command lists are
// written once as data; the permissions are derived from them.
// Callable from any thread; each call builds a fresh catalogue.
#pragma once

#include "shell/acl/permission.h"

namespace lumivex::app {

shell::PermissionManifests build_permission_manifests();

}  // namespace lumivex::app
