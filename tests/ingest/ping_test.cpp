/*
 * Checks that the ping handler answers 200 with a JSON body that names the app and carries the
 * build's version literal.
 */
#include "ingest/ping.h"

#include <gtest/gtest.h>

#include "product/version.h"

namespace lumivex::ingest {
namespace {

TEST(Ping, IdentityAndVersion) {
  HandlerResult result = handle_ping();
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, R"({"app":"lumivex-ingest","version":")" LUMIVEX_VERSION_LITERAL R"("})");
}

}  // namespace
}  // namespace lumivex::ingest
