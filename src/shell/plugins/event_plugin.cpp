#include "shell/plugins/event_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The event commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"listen", true},
    {"unlisten", true},
    {"emit", true},
    {"emit_to", true},
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() {
  return std::make_unique<TablePlugin<NoService>>("event", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& event_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:event", ROWS);
  return space;
}

}  // namespace lumivex::shell
