// The /ping route: the companion's identity and version.
// Called on the companion thread; pure.
#pragma once

#include "ingest/handler_result.h"

namespace lumivex::ingest {

// Always 200 {"app":"lumivex-ingest","version":APP_VERSION}.
HandlerResult handle_ping();

}  // namespace lumivex::ingest
