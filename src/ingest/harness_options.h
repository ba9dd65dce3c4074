// Command-line options of the lumivex-ingest developer harness (never of the
// application, which reads none):
//   --port N               0 = any free port
//   --volumes-dir DIR      instead of /Volumes
//   --dropbox-url https://HOST:PORT
//   --dropbox-ca FILE      PEM roots to trust for that server
//   --dropbox-connect-timeout-ms N, --dropbox-send-timeout-ms N,
//   --dropbox-read-timeout-ms N
//                          time limits of each Dropbox call (milliseconds,
//                          at least 1), so fault tests take seconds
//   --head-limit-ms N      time limits of the HTTP layer on slow clients, in
//   --body-idle-limit-ms N   milliseconds (1 or more), so tests of stalled
//   --body-time-limit-ms N   clients take seconds
//   --send-limit-ms N
//   --idle-limit-ms N
//   --help
// Pure; called on the harness's main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "ingest/companion_settings.h"

namespace lumivex::ingest {

struct HarnessOptions {
  CompanionSettings settings;
  bool help = false;
};

inline constexpr std::string_view HARNESS_USAGE =
    "usage: lumivex-ingest [--port N] [--volumes-dir DIR] [--dropbox-url https://HOST:PORT]\n"
    "                      [--dropbox-ca FILE] [--dropbox-connect-timeout-ms N]\n"
    "                      [--dropbox-send-timeout-ms N] [--dropbox-read-timeout-ms N]\n"
    "                      [--head-limit-ms N] [--body-idle-limit-ms N]\n"
    "                      [--body-time-limit-ms N] [--send-limit-ms N] [--idle-limit-ms N]\n"
    "                      [--help]\n"
    "Runs the ingest companion in the foreground on 127.0.0.1 (port 0: any free port).\n";

// `args` without the program name. The error says what is wrong.
tl::expected<HarnessOptions, std::string> parse_harness_options(
    const std::vector<std::string_view>& args);

}  // namespace lumivex::ingest
