// libFuzzer target: the listener commands (event listen, unlisten, emit,
// emit_to; app register_listener, remove_listener) with any JSON value as
// their arguments. Each call is answered exactly once, a refusal names a
// member, and every handler call carries the event, the listener id and the
// payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/page_callbacks-fake.h"
#include "shell/plugins/app_plugin.h"
#include "shell/plugins/event_plugin.h"
#include "shell/testing/recording_responder.h"

namespace {

using namespace lumivex::shell;

void call(Plugin& plugin, const char* command, const nlohmann::json& args) {
  lumivex::shell::testing::InlineTasks tasks;
  auto reply = std::make_shared<lumivex::shell::testing::RecordingResponder>();
  CommandCall call{command, args, {}, reply, &tasks, Caller{.window = "main", .webview = "main"}};
  if (!plugin.handle(call)) std::abort();
  if (reply->answers() != 1) std::abort();
  std::string outcome = reply->outcome();
  if (outcome.rfind("ok:", 0) != 0 && outcome.rfind("err:invalid args ", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  auto callbacks = std::make_shared<FakePageCallbackService>();
  auto events = make_event_plugin(std::make_shared<EventBus>(callbacks));
  auto app = make_app_plugin({"Lumivex", "1.2.4", "com.lumivex.desktop", std::nullopt});
  for (const char* command : {"listen", "emit", "emit_to", "unlisten", "emit"}) {
    call(*events, command, args);
  }
  for (const char* command : {"register_listener", "remove_listener"}) call(*app, command, args);
  for (const auto& delivered : callbacks->take()) {
    const auto& value = delivered.value;
    if (!value.is_object() || !value.contains("event") || !value.contains("id") ||
        !value.contains("payload") || delivered.registrant.webview != "main") {
      std::abort();
    }
  }
  return 0;
}
