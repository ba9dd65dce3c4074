#include "shell/plugins/resources_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The resources commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"close", true},
};

}  // namespace

std::unique_ptr<Plugin> make_resources_plugin() {
  return std::make_unique<TablePlugin<NoService>>("resources", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& resources_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:resources", ROWS);
  return space;
}

}  // namespace lumivex::shell
