// The ingest companion's entry: bind, start-up line, request loop.
//
// run_ingest_companion() is called once per process on a thread of its own and
// returns only when binding failed or the server stopped accepting.
#pragma once

#include "ingest/companion_settings.h"

namespace lumivex::ingest {

// The application's entry: the build settings.
void run_ingest_companion();

// The same with settings of a developer harness (port, folders, Dropbox base).
void run_ingest_companion(const CompanionSettings& settings);

}  // namespace lumivex::ingest
