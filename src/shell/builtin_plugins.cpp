/*
 * Makes one plug-in for each name in BUILTIN_PLUGIN_NAMES, then one for CHANNEL_PLUGIN_NAME; each
 * keeps its own copy of its name and declines every command.
 */
#include "shell/builtin_plugins.h"

#include <string>

#include "shell/plugin_registry.h"

namespace lumivex::shell {
namespace {

class NamedPlugin final : public Plugin {
 public:
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  // Returning false makes the dispatcher reject the call with command_not_found_text().
  bool handle(CommandCall&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (std::string_view name : BUILTIN_PLUGIN_NAMES) {
    plugins.push_back(std::make_unique<NamedPlugin>(name));
  }
  plugins.push_back(std::make_unique<NamedPlugin>(CHANNEL_PLUGIN_NAME));
  return plugins;
}

}  // namespace lumivex::shell
