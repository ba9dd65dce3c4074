/*
 * Runs one page call in a fixed order. decide_call checks the call against the authority and finds
 * its plug-in by namespace, then the arguments are read, then the plug-in handles the call. Each
 * failure is rejected through the shared responder and ends the call.
 */
#include "shell/call_dispatch.h"

#include <utility>

namespace lumivex::shell {

void CallDispatcher::dispatch(std::string_view identifier, Caller caller,
                              const ArgumentReader& read_arguments,
                              std::shared_ptr<Responder> reply) const {
  // The decision looks the plug-in up; it is kept for the call.
  Plugin* plugin = nullptr;
  // The lookup callback stores the plug-in it finds in plugin, so the handle call below needs no
  // second lookup.
  auto target = decide_call(authority_, identifier, caller, [&](std::string_view ns) {
    plugin = plugins_.find(ns);
    return plugin != nullptr;
  });
  if (!target) {
    reply->reject(std::move(target.error()));
    return;
  }
  auto args = read_arguments();
  if (!args) {
    reply->reject(std::move(args.error()));
    return;
  }
  CommandCall call{target->command, std::move(*args), std::move(target->admitted), reply, &tasks_,
                   std::move(caller)};
  if (!plugin->handle(call)) reply->reject(command_not_found_text(target->command));
}

void CallDispatcher::dispatch(std::string_view identifier, Caller caller, nlohmann::json args,
                              std::shared_ptr<Responder> reply) const {
  dispatch(
      identifier, std::move(caller),
      [&args]() -> tl::expected<nlohmann::json, std::string> { return std::move(args); },
      std::move(reply));
}

}  // namespace lumivex::shell
