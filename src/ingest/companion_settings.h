// Settings of one companion run. The application always runs with the
// defaults (the build settings); only the developer harness lumivex-ingest
// changes them, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "https_client/time_limits.h"
#include "http_server/server.h"
#include "ingest/build_settings.h"

namespace lumivex::ingest {

struct DropboxSettings {
  // Scheme, host and port of the content API; paths are appended to it.
  std::string api_base = "https://" + std::string(DROPBOX_API_HOST);
  // PEM file of root authorities to trust instead of the built-in set.
  std::optional<std::string> ca_file;
  // Time limits of every call (the harness shortens them for tests).
  https::TimeLimits limits;
};

struct CompanionSettings {
  std::uint16_t port = INGEST_PORT;  // 0: any free port (harness only)
  std::string volumes_dir = std::string(VOLUMES_DIR);
  DropboxSettings dropbox;
  // The HTTP layer's time limits on slow clients.
  http::ServerSettings http;
};

}  // namespace lumivex::ingest
