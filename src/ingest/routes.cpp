/*
 * Maps a request's method word and raw target to a route through the first matching row of the
 * table.
 */
#include "ingest/routes.h"

namespace lumivex::ingest {

Route route_for(std::string_view method, std::string_view target) {
  if (method == "OPTIONS") return Route::preflight;
  if (target.size() < SHORTEST_ROUTED_TARGET) return Route::not_found;
  for (const RouteRow& row : INGEST_ROUTES) {
    // A prefix match only: "/pingpong" and "/ping?x=1" both route to ping.
    if (target.substr(0, row.prefix.size()) != row.prefix) continue;
    if (!row.method.empty() && method != row.method) continue;
    return row.route;
  }
  return Route::not_found;
}

}  // namespace lumivex::ingest
