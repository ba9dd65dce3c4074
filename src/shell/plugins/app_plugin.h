// The built-in application plug-in ("app"): the running application's
// identity as the page asks for it. Made on the main thread; its commands run
// there and read only the identity fixed at build time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"

namespace lumivex::shell {

// The version of this shell layer.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

struct AppIdentity {
  std::string name;        // the package name
  std::string version;     // the package version's text
  std::string identifier;  // reverse-domain form
  // The package format the program was installed from ("deb"); none for a
  // plain build.
  std::optional<std::string> bundle_type;
};

// The bundle type this program was built for: LUMIVEX_BUNDLE_TYPE, set by
// the packaging build; none when empty.
std::optional<std::string> built_bundle_type();

std::unique_ptr<Plugin> make_app_plugin(AppIdentity identity);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& app_commands();

}  // namespace lumivex::shell
