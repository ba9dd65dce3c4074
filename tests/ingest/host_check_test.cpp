/*
 * Checks which Host header values are taken as loopback, and how host_allowed applies that check
 * to a request's header fields. loopback_host_value judges one value, and host_allowed requires
 * every Host field to pass.
 */
#include "ingest/host_check.h"

#include <gtest/gtest.h>

namespace lumivex::ingest {
namespace {

TEST(HostCheck, LoopbackHostValues) {
  struct Case {
    const char* value;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.1:47821", true},
      {"127.0.0.1:8080", true},  // a forwarded port
      {"127.0.0.1:", true},
      {"localhost", true},
      {"localhost:47821", true},
      {"LocalHost:47821", true},
      {"[::1]", true},
      {"[::1]:47821", true},
      {"", false},
      {"evil.example", false},
      {"evil.example:47821", false},
      {"localhost.evil.example", false},
      {"localhost.", false},
      {"127.0.0.2", false},
      {"127.0.0.1.nip.io", false},
      {"127.0.0.1:47821x", false},
      {"127.0.0.1:47:21", false},
      {"127.0.0.1 ", false},
      {"[::1", false},
      {"[::2]:47821", false},
      {"[::1]x", false},
      {"user@localhost", false},
      {"0.0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_host_value(c.value), c.allowed) << c.value;
}

// A request with no Host field passes. Fields with other names, such as Origin, are never
// examined.
TEST(HostCheck, EveryHostFieldMustPassAndNoneIsFine) {
  using Fields = std::vector<http::HeaderField>;
  EXPECT_TRUE(host_allowed(Fields{}));
  // The Origin value is not checked here, so even a foreign origin passes.
  EXPECT_TRUE(host_allowed(Fields{{"Origin", "https://evil.example"}}));
  EXPECT_TRUE(host_allowed(Fields{{"Host", "127.0.0.1:47821"}}));
  // Field names are matched without regard to case.
  EXPECT_TRUE(host_allowed(Fields{{"HOST", "localhost"}}));
  EXPECT_FALSE(host_allowed(Fields{{"host", "rebound.example:47821"}}));
  // A bad Host fails the request whichever position it holds, so the check does not stop at the
  // first Host field.
  EXPECT_FALSE(host_allowed(Fields{{"Host", "127.0.0.1"}, {"Host", "rebound.example"}}));
  EXPECT_FALSE(host_allowed(Fields{{"Host", "rebound.example"}, {"Host", "127.0.0.1"}}));
}

}  // namespace
}  // namespace lumivex::ingest
