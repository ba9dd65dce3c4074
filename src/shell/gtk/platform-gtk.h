// The shell's platform on this desktop: GTK 3 and WebKitGTK 4.1. Called once,
// on the main thread, by the shell's build (Builder::build()).
#pragma once

#include <memory>

#include <tl/expected.hpp>

#include "shell/error.h"
#include "shell/platform/platform.h"

namespace lumivex::shell {

// Opens the display and names the application; refused when there is no
// display. The platform's state lives until the process ends.
tl::expected<std::unique_ptr<Platform>, Error> make_gtk_platform(PlatformSettings settings);

}  // namespace lumivex::shell
