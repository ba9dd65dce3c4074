#include "shell/plugins/event_plugin.h"

#include <utility>

#include "shell/plugins/command_args.h"
#include "shell/plugins/listener_args.h"

namespace lumivex::shell {
namespace {

struct EventPluginState {
  std::shared_ptr<EventBus> bus;
};

// The payload, null when absent. A reference into the arguments: it is
// written out once for all listeners, never copied.
const nlohmann::json& payload_of(const CommandArgs& args) {
  static const nlohmann::json absent;
  const nlohmann::json* payload = args.find("payload");
  return payload != nullptr ? *payload : absent;
}

CommandResult listen(EventPluginState& events, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(read_event_name(args, "event"), args.optional_string("target"),
                read_callback_number(args, "handler"))
      .map([&](auto read) -> nlohmann::json {
        auto& [event, target, handler] = read;
        return events.bus->listen(request.caller, std::move(event), std::move(target), handler);
      });
}

CommandResult unlisten(EventPluginState& events, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(read_event_name(args, "event"), read_listener_id(args, "eventId"))
      .map([&](auto read) -> nlohmann::json {
        auto& [event, id] = read;
        // An id that no longer listens (removed before, or never the caller's)
        // is no error: the page's wish is already true.
        events.bus->unlisten(request.caller, event, id);
        return nullptr;
      });
}

CommandResult emit(EventPluginState& events, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return read_event_name(args, "event").map([&](const std::string& event) -> nlohmann::json {
    events.bus->emit(event, payload_of(args));
    return nullptr;
  });
}

CommandResult emit_to(EventPluginState& events, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return all_of(args.string("target"), read_event_name(args, "event"))
      .map([&](auto read) -> nlohmann::json {
        auto& [target, event] = read;
        events.bus->emit_to(target, event, payload_of(args));
        return nullptr;
      });
}

// The event commands: the default set in its stored order, then the rest.
constexpr CommandRow<EventPluginState> ROWS[] = {
    {"listen", true, listen},
    {"unlisten", true, unlisten},
    {"emit", true, emit},
    {"emit_to", true, emit_to},
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(std::shared_ptr<EventBus> bus) {
  return std::make_unique<TablePlugin<EventPluginState>>(
      "event", ROWS, std::make_unique<EventPluginState>(EventPluginState{std::move(bus)}));
}

const CommandNamespace& event_commands() {
  static const CommandNamespace space = command_namespace<EventPluginState>("core:event", ROWS);
  return space;
}

}  // namespace lumivex::shell
