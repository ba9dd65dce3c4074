/*
 * Checks names reserved for the shell and keeps plug-ins in registration order, refusing a second
 * plug-in of a name already present.
 */
#include "shell/plugin_registry.h"

#include <algorithm>

#include <fmt/format.h>

namespace lumivex::shell {

bool is_reserved_plugin_name(std::string_view name) {
  if (name == "core" || name == "tray" || name == CHANNEL_PLUGIN_NAME) return true;
  return std::find(std::begin(BUILTIN_PLUGIN_NAMES), std::end(BUILTIN_PLUGIN_NAMES), name) !=
         std::end(BUILTIN_PLUGIN_NAMES);
}

tl::expected<void, std::string> PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  // Names compare exactly, case included; a refused plug-in is destroyed when its unique_ptr
  // parameter goes out of scope.
  if (find(plugin->name()) != nullptr) {
    return tl::unexpected(fmt::format("plugin {} is already registered", plugin->name()));
  }
  plugins_.push_back(std::move(plugin));
  return {};
}

Plugin* PluginRegistry::find(std::string_view name) const {
  // A linear scan whose first match wins; add keeps names unique, so there is at most one match.
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

}  // namespace lumivex::shell
