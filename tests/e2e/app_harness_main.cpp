// lumivex-shell-harness: the application's start-up for end-to-end tests,
// built from the same code as lumivex, with the hooks that only tests use:
//   --front-end URL   the page of the main window and the local origin
//   --opener PROGRAM  the program that opens addresses (default: the system's)
//   --developer-tools on|off  whether pages may open the inspector (default: off,
//                     as in the application)
// The companion listens on a free port, so that tests can run side by side.
#include <cstdio>
#include <cstring>
#include <string>

#include "main/startup.h"

int main(int argc, char** argv) {
  lumivex::app::StartSettings settings;
  settings.companion.emplace();
  settings.companion->port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--front-end") == 0) {
      settings.front_end_address = argv[i + 1];
    } else if (std::strcmp(argv[i], "--opener") == 0) {
      settings.opener_program = argv[i + 1];
    } else if (std::strcmp(argv[i], "--developer-tools") == 0) {
      settings.developer_tools = std::strcmp(argv[i + 1], "on") == 0;
    } else {
      std::fprintf(stderr, "lumivex-shell-harness: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  lumivex::app::run_application(settings);
}
