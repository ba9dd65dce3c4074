// The /scan route: root query, decoding, normalisation, the allow rule and the
// walk into a ScanReply. Called on the companion thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ingest/handler_result.h"

namespace lumivex::ingest {

// 200 with {"files":[...]}, or 400 {"message":"root must be a /Volumes path"}.
HandlerResult handle_scan(std::string_view target);

}  // namespace lumivex::ingest
