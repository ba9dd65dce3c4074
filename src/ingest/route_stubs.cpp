// Stand-ins for the scan and upload routes while their modules are absent
// from the build (frame.cmake defines which ones): 404 {"message":"not found"}.
#include "ingest/reply.h"
#include "ingest/routes.h"
#include "ingest/scan_request.h"
#include "ingest/upload_request.h"

namespace lumivex::ingest {

#ifdef LUMIVEX_STUB_SCAN_ROUTE
HandlerResult handle_scan(std::string_view) {
  return {STATUS_NOT_FOUND, std::string(NOT_FOUND_TEXT)};
}
#endif

#ifdef LUMIVEX_STUB_UPLOAD_ROUTE
HandlerResult handle_upload(http::Request&, const DropboxSettings&) {
  return {STATUS_NOT_FOUND, std::string(NOT_FOUND_TEXT)};
}
#endif

}  // namespace lumivex::ingest
