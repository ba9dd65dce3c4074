// One page call through the shell: the permission authority decides whether
// it is admitted and where it goes, then the plug-in registered under its
// namespace handles it. Refusals and unknown commands are answered at once.
// The arguments are read only once the call is admitted and its plug-in
// found, so that a refused caller cannot make the shell read or parse them.
//
// Called on the main thread by the bridge backend; the registry must be
// complete (the shell's build has finished).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "shell/acl/permission_authority.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"

namespace lumivex::shell {

// The page's arguments, or the text with which the call is rejected. Called
// at most once, before dispatch_call() returns.
using ArgumentReader = std::function<tl::expected<nlohmann::json, std::string>()>;

void dispatch_call(const PermissionAuthority& authority, const PluginRegistry& plugins,
                   TaskRunner& tasks, std::string_view identifier, const CallOrigin& origin,
                   const ArgumentReader& read_arguments, std::shared_ptr<Responder> reply);

// The same with arguments already at hand.
void dispatch_call(const PermissionAuthority& authority, const PluginRegistry& plugins,
                   TaskRunner& tasks, std::string_view identifier, const CallOrigin& origin,
                   nlohmann::json args, std::shared_ptr<Responder> reply);

}  // namespace lumivex::shell
