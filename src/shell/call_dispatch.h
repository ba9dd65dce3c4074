// One page call through the shell: the permission authority decides whether
// it is admitted and where it goes, then the plug-in registered under its
// namespace handles it. Refusals and unknown commands are answered at once.
//
// Called on the main thread by the bridge backend; the registry must be
// complete (the shell's build has finished).
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/acl/permission_authority.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"

namespace lumivex::shell {

void dispatch_call(const PermissionAuthority& authority, const PluginRegistry& plugins,
                   TaskRunner& tasks, std::string_view identifier, const CallOrigin& origin,
                   nlohmann::json args, std::shared_ptr<Responder> reply);

}  // namespace lumivex::shell
