/*
 * Checks origin_allowed against an allow-list table, and checks how request_origin picks the
 * Origin value out of the header fields.
 */
#include "ingest/origin.h"

#include <gtest/gtest.h>

namespace lumivex::ingest {
namespace {

// An Origin header value and whether it must be allowed.
struct OriginCase {
  const char* origin;
  bool allowed;
};

TEST(OriginAllowed, AllowListTable) {
  // Scheme and host are compared case-sensitively. Loopback names accept http or https with any
  // port, and the product domain and its subdomains accept https only. The extra pages host must
  // match exactly over https, with no subdomains. Userinfo, IPv6 literals, trailing dots, encoded
  // dots and missing hosts are refused, while a path or port after the host is ignored.
  const OriginCase cases[] = {
      // Loopback hosts on either scheme, any port.
      {"https://localhost:5173", true},
      {"http://localhost:3000/", true},
      {"http://localhost", true},
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:8080", true},
      {"https://127.0.0.1", true},
      {"https://127.0.0.1:47821", true},
      // The product domain over https, with trailing slashes, ports, paths.
      {"https://lumivex.studio", true},
      {"https://lumivex.studio/", true},
      {"https://lumivex.studio//", true},
      {"https://lumivex.studio:8443", true},
      {"https://lumivex.studio/app/page", true},
      {"https://app.lumivex.studio", true},
      {"https://a.b.c.lumivex.studio:443/x", true},
      // Not over http.
      {"http://lumivex.studio", false},
      {"http://app.lumivex.studio", false},
      // Look-alikes.
      {"https://evillumivex.studio", false},
      {"https://lumivex.studio.evil.com", false},
      {"https://lumivex.studio.", false},
      {"https://.lumivex.studio", true},
      {"https://LUMIVEX.STUDIO", false},
      {"https://LOCALHOST", false},
      {"HTTPS://localhost", false},
      {"Http://localhost", false},
      {"https:/localhost", false},
      {"null", false},
      {"", false},
      {"/", false},
      {"https://", false},
      {"http://", false},
      {"https:///", false},
      {"http://:8080", false},
      {"https://user@localhost", false},
      {"https://user:pw@localhost", false},  // the host ends at the first ":"
      {"https://[::1]", false},
      {"https://localhost.", false},
      {"https://localhost%2e", false},
      {"ftp://localhost", false},
      {"localhost", false},
      // The extra hosts: exact, https only.
      {"https://lumivex-web.pages.dev", true},
      {"https://lumivex-web.pages.dev/", true},
      {"https://lumivex-web.pages.dev:8443", true},
      {"https://lumivex-web.pages.dev/path", true},
      {"http://lumivex-web.pages.dev", false},
      {"https://preview.lumivex-web.pages.dev", false},
      {"http://preview.lumivex-web.pages.dev", false},
      {"https://pages.dev", false},
  };
  // Each origin is streamed on failure to identify the case.
  for (const auto& c : cases) EXPECT_EQ(origin_allowed(c.origin), c.allowed) << c.origin;
}

// The field name must equal "Origin" in any letter case, and a name that only contains it, such as
// X-Origin, does not count. The first match wins even when its value is empty or "null", so later
// Origin fields are ignored.
TEST(RequestOrigin, FirstOriginFieldByNameInAnyCase) {
  using Fields = std::vector<http::HeaderField>;
  // With no Origin field, the result is an empty string.
  EXPECT_EQ(request_origin(Fields{}), "");
  EXPECT_EQ(request_origin(Fields{{"Host", "x"}, {"Origin", "https://a"}}), "https://a");
  EXPECT_EQ(request_origin(Fields{{"ORIGIN", "https://a"}}), "https://a");
  EXPECT_EQ(request_origin(Fields{{"origin", "https://a"}}), "https://a");
  EXPECT_EQ(request_origin(Fields{{"Origin", ""}, {"Origin", "https://localhost"}}), "");
  EXPECT_EQ(request_origin(Fields{{"Origin", "null"}, {"Origin", "https://localhost"}}), "null");
  EXPECT_EQ(request_origin(Fields{{"Origins", "https://a"}, {"X-Origin", "https://b"}}), "");
}

}  // namespace
}  // namespace lumivex::ingest
