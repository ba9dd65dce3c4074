#include "shell/plugins/path_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The path commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"resolve_directory", true}, {"resolve", true}, {"normalize", true}, {"join", true},
    {"dirname", true},           {"extname", true}, {"basename", true},  {"is_absolute", true},
};

}  // namespace

std::unique_ptr<Plugin> make_path_plugin() {
  return std::make_unique<TablePlugin<NoService>>("path", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& path_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:path", ROWS);
  return space;
}

}  // namespace lumivex::shell
