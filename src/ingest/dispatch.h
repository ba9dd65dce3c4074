// The answer to one request: origin gate, host check, route and reply.
//
// answer_request() takes the request's first Origin field (a first one that
// is empty means no origin) and refuses a disallowed origin with 403 and no
// CORS fields; then refuses a Host that is not this loopback service with 403
// {"message":"host not allowed"}; then routes by INGEST_ROUTES and builds the
// reply with json_reply() and the request's origin. The upload route reads
// the request's body. Called on the companion thread only, one request at a
// time.
#pragma once

#include "http_server/server.h"
#include "ingest/companion_settings.h"

namespace lumivex::ingest {

http::Reply answer_request(http::Request& request, const CompanionSettings& settings);

}  // namespace lumivex::ingest
