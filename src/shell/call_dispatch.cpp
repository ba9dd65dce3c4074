#include "shell/call_dispatch.h"

#include <utility>

namespace lumivex::shell {

void dispatch_call(const PermissionAuthority& authority, const PluginRegistry& plugins,
                   TaskRunner& tasks, std::string_view identifier, const CallOrigin& origin,
                   const ArgumentReader& read_arguments, std::shared_ptr<Responder> reply) {
  auto target = decide_call(authority, identifier, origin,
                            [&](std::string_view ns) { return plugins.find(ns) != nullptr; });
  if (!target) {
    reply->reject(std::move(target.error()));
    return;
  }
  Plugin* plugin = target->to_plugin ? plugins.find(target->plugin) : nullptr;
  if (plugin == nullptr) {
    // The application's own command handler handles no command.
    reply->reject(command_not_found_text(target->to_plugin ? target->command : identifier));
    return;
  }
  auto args = read_arguments();
  if (!args) {
    reply->reject(std::move(args.error()));
    return;
  }
  CommandCall call{target->command,
                   std::move(*args),
                   std::move(target->admitted),
                   reply,
                   &tasks,
                   Caller{std::string(origin.window_label), std::string(origin.webview_label)}};
  if (!plugin->handle(call)) reply->reject(command_not_found_text(target->command));
}

void dispatch_call(const PermissionAuthority& authority, const PluginRegistry& plugins,
                   TaskRunner& tasks, std::string_view identifier, const CallOrigin& origin,
                   nlohmann::json args, std::shared_ptr<Responder> reply) {
  dispatch_call(
      authority, plugins, tasks, identifier, origin,
      [&args]() -> tl::expected<nlohmann::json, std::string> { return std::move(args); },
      std::move(reply));
}

}  // namespace lumivex::shell
