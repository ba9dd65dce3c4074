// The plug-ins of one shell, looked up by namespace.
//
// Filled on the main thread while the shell is built and read-only afterwards,
// so lookups are safe from any thread once the build has finished.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "shell/plugin.h"

namespace lumivex::shell {

// Names the shell keeps for its own plug-ins, in the order it registers them.
inline constexpr std::string_view BUILTIN_PLUGIN_NAMES[] = {
    "path", "event", "window", "webview", "app", "resources", "image", "menu"};
inline constexpr std::string_view CHANNEL_PLUGIN_NAME = "__lumivex_channel__";

// True for the names of the shell's own plug-ins (and "core", "tray").
bool is_reserved_plugin_name(std::string_view name);

class PluginRegistry {
 public:
  // Fails when a plug-in of that name is already registered.
  tl::expected<void, std::string> add(std::unique_ptr<Plugin> plugin);
  Plugin* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;  // registration order
};

}  // namespace lumivex::shell
