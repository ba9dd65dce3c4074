// Test support for plug-in tests: one call of a plug-in's command from
// window and web view "main", answered on the calling thread.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/plugin.h"
#include "shell/testing/recording_responder.h"

namespace lumivex::shell::testing {

// "ok:<json>" or "err:<text>", or "<not handled>" when the plug-in leaves
// the call to the shell. A handled call must be answered once.
inline std::string call_plugin(Plugin& plugin, const std::string& command,
                               nlohmann::json args = nlohmann::json::object()) {
  InlineTasks tasks;
  auto reply = std::make_shared<RecordingResponder>();
  CommandCall call{command, std::move(args), {}, reply, &tasks, Caller{.window = "main", .webview = "main"}};
  if (!plugin.handle(call)) return "<not handled>";
  std::string outcome = reply->outcome();
  EXPECT_EQ(reply->answers(), 1) << command;
  return outcome;
}

}  // namespace lumivex::shell::testing
