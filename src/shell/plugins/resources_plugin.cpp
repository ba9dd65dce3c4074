/*
 * Wires the `close` command to a shared ResourceTable: the rid argument must lie in 1..MAX_RID,
 * the table of the caller's own web view drops it, and success answers JSON null.
 */
#include "shell/plugins/resources_plugin.h"

#include "shell/plugins/command_args.h"

namespace lumivex::shell {
namespace {

struct ResourcesPluginState {
  std::shared_ptr<ResourceTable> table;
};

CommandResult close(ResourcesPluginState& resources, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.integer("rid", 1, MAX_RID)
      .and_then([&](std::int64_t rid) {
        return resources.table->close(request.caller.webview, static_cast<Rid>(rid));
      })
      .map([]() -> nlohmann::json { return nullptr; });
}

// The resources commands: the default set in its stored order, then the rest.
constexpr CommandRow<ResourcesPluginState> ROWS[] = {
    {"close", true, close},
};

}  // namespace

std::unique_ptr<Plugin> make_resources_plugin(std::shared_ptr<ResourceTable> resources) {
  // A null table is replaced by a private empty one, so close then refuses every rid as not known.
  if (resources == nullptr) resources = std::make_shared<ResourceTable>();
  return std::make_unique<TablePlugin<ResourcesPluginState>>(
      "resources", ROWS,
      std::make_unique<ResourcesPluginState>(ResourcesPluginState{std::move(resources)}));
}

const CommandNamespace& resources_commands() {
  // Built on the first call from the same ROWS the plug-in uses, so the catalogue and the plug-in
  // share one list.
  static const CommandNamespace space =
      command_namespace<ResourcesPluginState>("core:resources", ROWS);
  return space;
}

}  // namespace lumivex::shell
