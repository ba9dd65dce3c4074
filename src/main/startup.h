// Start-up and run: the companion on a detached thread, the shell builder
// with the shell plug-in and the main-window setup step, the application
// context on a short-lived 8 MiB thread, then the shell's build and run.
//
// run_application() is called once, on the main thread, and never returns:
// the process ends inside the shell's event loop or in an unrecoverable stop.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ingest/companion_settings.h"

namespace lumivex::app {

inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
inline constexpr const char* CONTEXT_THREAD_NAME = "lumivex-context";

// What test harnesses may change; the application always runs with the
// defaults (the build settings).
struct StartSettings {
  std::optional<std::string> front_end_address;  // page and local origin
  std::string opener_program;                    // empty: the system opener
  bool developer_tools = false;                  // pages may open the inspector
  std::optional<ingest::CompanionSettings> companion;
};

[[noreturn]] void run_application(const StartSettings& settings = {});

}  // namespace lumivex::app
