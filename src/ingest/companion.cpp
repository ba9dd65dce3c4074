#include "ingest/companion.h"

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/os_error.h"
#include "http_server/server.h"
#include "ingest/dispatch.h"
#include "ingest/startup_line.h"

namespace lumivex::ingest {

void run_ingest_companion() { run_ingest_companion(CompanionSettings{}); }

void run_ingest_companion(const CompanionSettings& settings) {
  auto listener = http::listen_ipv4(INGEST_HOST, settings.port, INGEST_LISTEN_BACKLOG);
  if (!listener) {
    // Nothing more can be done when standard error itself fails.
    (void)write_line_whole(stderr, bind_failure_line(settings.port, listener.error()));
    return;
  }
  const std::uint16_t port = listener->port;
  std::unique_ptr<http::Server> server = http::Server::start(*listener, settings.http);
  if (!server) return;
  if (auto written = write_line_whole(stdout, listening_line(port)); !written)
    unrecoverable_stop(
        fmt::format("failed printing to stdout: {}", os_error_text(written.error())));

  // One request at a time, in the order the server queued them.
  for (;;) {
    auto request = server->next_request();
    if (!request) break;
    http::Reply reply = answer_request(**request, settings);
    // A client that has gone is no concern of the loop.
    (void)server->respond(std::move(*request), std::move(reply));
  }
}

}  // namespace lumivex::ingest
