#include "shell/plugins/image_plugin.h"

namespace lumivex::shell {
namespace {

struct NoService {};

// The image commands: the default set in its stored order, then the rest.
constexpr CommandRow<NoService> ROWS[] = {
    {"new", true}, {"from_bytes", true}, {"from_path", true}, {"rgba", true}, {"size", true},
};

}  // namespace

std::unique_ptr<Plugin> make_image_plugin() {
  return std::make_unique<TablePlugin<NoService>>("image", ROWS, std::make_unique<NoService>());
}

const CommandNamespace& image_commands() {
  static const CommandNamespace space = command_namespace<NoService>("core:image", ROWS);
  return space;
}

}  // namespace lumivex::shell
