/*
 * Builds the companion's JSON replies, adding CORS fields only for an origin that the allow-list
 * admits.
 */
#include "ingest/reply.h"

#include "ingest/origin.h"

namespace lumivex::ingest {

http::Reply json_reply(std::uint16_t status, std::string body, std::string_view origin) {
  http::Reply reply(status, std::move(body));
  reply.set_field("Content-Type", "application/json");
  if (origin_allowed(origin)) {
    // The exact origin is echoed, not a wildcard, so only that page may read the reply.
    reply.append_field("Access-Control-Allow-Origin", std::string(origin));
    reply.append_field("Access-Control-Allow-Headers", "content-type");
    reply.append_field("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  }
  return reply;
}

}  // namespace lumivex::ingest
