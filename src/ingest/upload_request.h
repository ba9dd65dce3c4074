// The POST /upload route: body, fields, file open and the Dropbox upload.
// Called on the companion thread only.
#pragma once

#include <chrono>
#include <cstddef>

#include "http_server/server.h"
#include "ingest/companion_settings.h"
#include "ingest/handler_result.h"

namespace lumivex::ingest {

// The largest body read into memory: a valid body holds a local path, a
// Dropbox path and a token. A longer one gets 413 {"message":"body too large"}.
inline constexpr std::size_t UPLOAD_BODY_LIMIT = 64 * 1024;
// A client that stops sending for this long ends the body read; what arrived
// until then is taken as the body (normally "invalid json").
inline constexpr std::chrono::milliseconds UPLOAD_BODY_IDLE_TIMEOUT = std::chrono::seconds(10);

// 200 {"bytes":S,"ok":true}, 400, 413 or 502 with {"message":...}.
HandlerResult handle_upload(http::Request& request, const DropboxSettings& dropbox);

}  // namespace lumivex::ingest
