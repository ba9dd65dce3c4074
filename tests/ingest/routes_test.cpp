/*
 * Pins route_for, which maps an HTTP method and a request target to a Route, through a table of
 * cases. The rows show prefix matching on the path and case-sensitive methods and paths. OPTIONS
 * wins over every target, and upload is the only route that also requires POST.
 */
#include "ingest/routes.h"

#include <gtest/gtest.h>

namespace lumivex::ingest {
namespace {

TEST(Routes, TargetAndMethodToRoute) {
  struct Case {
    const char* method;
    const char* target;
    Route route;
  };
  // Targets match by prefix, so "/pingpong", "/volumesX", "/scanner" and "/uploads" still route. A
  // doubled slash, an absolute URL or a change of letter case falls to not_found.
  const Case cases[] = {
      {"OPTIONS", "", Route::preflight},
      {"OPTIONS", "*", Route::preflight},
      {"OPTIONS", "/", Route::preflight},
      {"OPTIONS", "/nowhere", Route::preflight},
      {"OPTIONS", "/upload", Route::preflight},
      {"options", "/ping", Route::ping},  // not the OPTIONS method
      {"GET", "", Route::not_found},
      {"GET", "/", Route::not_found},
      {"GET", "/pin", Route::not_found},
      {"GET", "/ping", Route::ping},
      {"POST", "/ping", Route::ping},
      {"HEAD", "/ping", Route::ping},
      {"BREW", "/ping", Route::ping},
      {"GET", "/ping?x=1", Route::ping},
      {"GET", "/pingpong", Route::ping},
      {"GET", "/Ping", Route::not_found},
      {"GET", "//ping", Route::not_found},
      {"GET", "http://127.0.0.1:47821/ping", Route::not_found},
      {"GET", "/volumes", Route::volumes},
      {"DELETE", "/volumesX", Route::volumes},
      {"GET", "/volume", Route::not_found},
      {"GET", "/scan", Route::scan},
      {"PUT", "/scanner?root=/Volumes/X", Route::scan},
      {"GET", "/scan?root=%2FVolumes", Route::scan},
      {"POST", "/upload", Route::upload},
      {"POST", "/uploads", Route::upload},
      {"POST", "/upload?x", Route::upload},
      {"GET", "/upload", Route::not_found},
      {"post", "/upload", Route::not_found},
      {"PUT", "/upload", Route::not_found},
      {"POST", "/uplo", Route::not_found},
      {"POST", "/other", Route::not_found},
  };
  // The streamed method and target name the failing row, since the rows carry no other label.
  for (const auto& c : cases)
    EXPECT_EQ(route_for(c.method, c.target), c.route) << c.method << " " << c.target;
}

}  // namespace
}  // namespace lumivex::ingest
