// One page call through the shell: the permission authority decides whether
// it is admitted and which plug-in handles it, then that plug-in handles it.
// Refusals and unknown commands are answered at once. The arguments are read
// only once the call is admitted and its plug-in found, so that a refused
// caller cannot make the shell read or parse them.
//
// The bridge's way into the shell: it holds the authority, the plug-ins and
// the task pool, and nothing else of the application. Called on the main
// thread by the bridge backend once the shell's build has finished.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "shell/acl/permission_authority.h"
#include "shell/plugin.h"
#include "shell/plugin_registry.h"

namespace lumivex::shell {

// The page's arguments, or the text with which the call is rejected. Called
// at most once, before dispatch() returns.
using ArgumentReader = std::function<tl::expected<nlohmann::json, std::string>()>;

class CallDispatcher {
 public:
  CallDispatcher(const PermissionAuthority& authority, const PluginRegistry& plugins,
                 TaskRunner& tasks)
      : authority_(authority), plugins_(plugins), tasks_(tasks) {}

  // The origins of the documents whose calls may be admitted at all (none:
  // any may be), for the bridge to refuse other frames' calls in the frame.
  std::optional<std::vector<std::string>> admissible_origins() const {
    return authority_.admissible_origins();
  }

  void dispatch(std::string_view identifier, Caller caller, const ArgumentReader& read_arguments,
                std::shared_ptr<Responder> reply) const;
  // The same with arguments already at hand.
  void dispatch(std::string_view identifier, Caller caller, nlohmann::json args,
                std::shared_ptr<Responder> reply) const;

 private:
  const PermissionAuthority& authority_;
  const PluginRegistry& plugins_;
  TaskRunner& tasks_;
};

}  // namespace lumivex::shell
