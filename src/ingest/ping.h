// The /ping route: the companion's identity and version.
// Called on the companion thread; pure.
#pragma once

#include "ingest/handler_result.h"

namespace lumivex::ingest {

// Always 200 {"app":"lumivex-ingest","version":"1.2.4"}.
HandlerResult handle_ping();

}  // namespace lumivex::ingest
