// The built-in application plug-in ("app"): the running application's
// identity as the page asks for it, and the page's listeners of
// application-level events. Made on the main thread; its commands run there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/plugin.h"
#include "shell/plugins/command_table.h"
#include "shell/plugins/listener_table.h"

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

// `listeners` holds the application-level listeners (a table of its own
// when null); the shell drops a page's entries when its document goes.
std::unique_ptr<Plugin> make_app_plugin(AppIdentity identity,
                                        std::shared_ptr<ListenerTable> listeners = nullptr);

// The namespace's commands, for the permission catalogue.
const CommandNamespace& app_commands();

}  // namespace lumivex::shell
