/*
 * Turns one request into a reply. The origin and host gates run first, then route_for picks a
 * handler through run_route, and json_reply wraps the handler's status and body together with the
 * origin for CORS.
 */
#include "ingest/dispatch.h"

#include <string>

#include "ingest/card_volumes.h"
#include "ingest/handler_result.h"
#include "ingest/host_check.h"
#include "ingest/origin.h"
#include "ingest/ping.h"
#include "ingest/reply.h"
#include "ingest/routes.h"
#include "ingest/scan_request.h"
#include "ingest/upload_request.h"

namespace lumivex::ingest {
namespace {

// The request is passed mutable because the upload handler reads its body. Preflight answers 204
// with an empty body, and an unknown route answers 404.
HandlerResult run_route(Route route, http::Request& request, std::string_view target,
                        const CompanionSettings& settings) {
  switch (route) {
    case Route::preflight:
      return {STATUS_NO_CONTENT, {}};
    case Route::ping:
      return handle_ping();
    case Route::volumes:
      return list_card_volumes(settings.volumes_dir);
    case Route::scan:
      return handle_scan(target);
    case Route::upload:
      return handle_upload(request, settings.dropbox);
    case Route::not_found:
      break;
  }
  return {STATUS_NOT_FOUND, std::string(NOT_FOUND_TEXT)};
}

}  // namespace

http::Reply answer_request(http::Request& request, const CompanionSettings& settings) {
  // Copies: the request is handed back to the server with the reply.
  const std::string origin(request_origin(request.fields()));
  // The origin is checked before the host. Its refusal passes an empty origin, so that reply
  // carries no CORS fields.
  if (!origin.empty() && !origin_allowed(origin))
    return json_reply(STATUS_FORBIDDEN, std::string(ORIGIN_NOT_ALLOWED_TEXT), {});
  if (!host_allowed(request.fields()))
    return json_reply(STATUS_FORBIDDEN, std::string(HOST_NOT_ALLOWED_TEXT), origin);

  const std::string method(request.method());
  const std::string target(request.target());
  HandlerResult result = run_route(route_for(method, target), request, target, settings);
  return json_reply(result.status, std::move(result.body), origin);
}

}  // namespace lumivex::ingest
