// The POST /upload route: body, fields, file open and the Dropbox upload.
// Called on the companion thread only.
#pragma once

#include "http_server/server.h"
#include "ingest/companion_settings.h"
#include "ingest/handler_result.h"

namespace lumivex::ingest {

// 200 {"bytes":S,"ok":true}, 400, 413 or 502 with {"message":...}.
HandlerResult handle_upload(http::Request& request, const DropboxSettings& dropbox);

}  // namespace lumivex::ingest
