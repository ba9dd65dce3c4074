// Building the application context from the build configuration.
//
// build_app_context() assembles the AppContext in one straight pass from
// constants (the generated build configuration and the permission catalogue);
// it reads no file, variable or option. A failure inside it is an
// unrecoverable stop on the calling thread. Start-up calls it on the context
// thread; tests may call it on any thread.
#pragma once

#include <string_view>

#include "shell/app_context_record.h"

namespace lumivex::app {

shell::AppContext build_app_context(shell::EmbeddedAssets assets);

// The same context with another front-end address (a local test server).
// For tests only: the application always uses build_app_context().
shell::AppContext build_app_context_for(std::string_view front_end_address,
                                        shell::EmbeddedAssets assets);

}  // namespace lumivex::app
