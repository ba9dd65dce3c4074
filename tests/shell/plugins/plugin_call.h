// Test support for the plug-in tests: one call of a plug-in's command as the
// bridge makes it, answered at once, as "ok:<json>", "err:<text>" or
// "<not handled>". Single thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"
#include "shell/testing/recording_responder.h"

namespace lumivex::shell::testing {

inline std::string call_plugin(Plugin& plugin, const std::string& command, nlohmann::json args,
                               const Caller& caller = {"main", "main"}) {
  InlineTasks tasks;
  auto reply = std::make_shared<RecordingResponder>();
  CommandCall call{command, std::move(args), {}, reply, &tasks, caller};
  if (!plugin.handle(call)) return "<not handled>";
  return reply->outcome();
}

}  // namespace lumivex::shell::testing
