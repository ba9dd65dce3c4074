#include "ingest/ping.h"

#include <gtest/gtest.h>

namespace lumivex::ingest {
namespace {

TEST(Ping, IdentityAndVersion) {
  HandlerResult result = handle_ping();
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, R"({"app":"lumivex-ingest","version":"1.2.4"})");
}

}  // namespace
}  // namespace lumivex::ingest
