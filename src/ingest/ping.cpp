/*
 * Answers /ping with status 200 and a JSON object of the build's app id and version.
 */
#include "ingest/ping.h"

#include "ingest/build_settings.h"
#include "ingest/json_writer.h"

namespace lumivex::ingest {

HandlerResult handle_ping() {
  nlohmann::json reply = {{"app", INGEST_APP_ID}, {"version", APP_VERSION}};
  return {200, write_json(reply)};
}

}  // namespace lumivex::ingest
