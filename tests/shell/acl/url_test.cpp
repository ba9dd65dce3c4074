/*
 * Tests parse_url, default_port and is_special_scheme. A table of accepted inputs pairs each one
 * with its expected href, host and port, and a second list holds inputs that must fail. A separate
 * test checks every field of one full address. Together they pin down lower-casing, dropping of
 * default ports, dot-segment removal, percent-encoding, IPv4 and IPv6 host forms, and the split
 * between special and other schemes.
 */
#include "shell/acl/url.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// One accepted input and what parsing must yield. A host of nullptr means absent, while "" means
// present but empty, as for file URLs. A port of -1 means none, which also covers an explicit port
// equal to the scheme's default.
struct Accepted {
  const char* input;
  const char* href;
  const char* host;  // nullptr: no host
  int port;          // -1: none
};

TEST(ParseUrl, AcceptedAddressesSerializeByTheStandard) {
  // Worked cases: ":443" on https and ":80" on http leave no port, but ":443" on http stays.
  // "0443" reads as 443. "127.1" fills the remaining bytes from its last part. 4294967295, the
  // largest 32-bit value, becomes 255.255.255.255. A non-special scheme such as foo keeps the
  // host's case, yet its scheme is still lower-cased and "/a/../b" still resolves.
  const Accepted cases[] = {
      {"https://app.lumivex.studio/", "https://app.lumivex.studio/", "app.lumivex.studio", -1},
      {"HTTPS://App.Lumivex.STUDIO", "https://app.lumivex.studio/", "app.lumivex.studio", -1},
      {"https://app.lumivex.studio:443/x", "https://app.lumivex.studio/x", "app.lumivex.studio",
       -1},
      {"https://app.lumivex.studio:0443/", "https://app.lumivex.studio/", "app.lumivex.studio", -1},
      {"https://app.lumivex.studio:8443/", "https://app.lumivex.studio:8443/", "app.lumivex.studio",
       8443},
      {"http://app.lumivex.studio:80/", "http://app.lumivex.studio/", "app.lumivex.studio", -1},
      {"http://app.lumivex.studio:443/", "http://app.lumivex.studio:443/", "app.lumivex.studio",
       443},
      {"https://host:/", "https://host/", "host", -1},
      {"https://h/a/./b/../c?q=1#frag", "https://h/a/c?q=1#frag", "h", -1},
      {"https://h/a/%2e/b/%2E%2e/c", "https://h/a/c", "h", -1},
      {"https://h/a/b/..", "https://h/a/", "h", -1},
      {"https://h/../../x", "https://h/x", "h", -1},
      {"https://h?x", "https://h/?x", "h", -1},
      {"https://h#", "https://h/#", "h", -1},
      {"https://user:pa:ss@h/", "https://user:pa%3Ass@h/", "h", -1},
      {"  https://h/\n", "https://h/", "h", -1},
      {"ht\ttps://h\nost/", "https://host/", "host", -1},
      {"https:h/p", "https://h/p", "h", -1},
      {"https:\\\\h\\a\\b", "https://h/a/b", "h", -1},
      {"https:///h/p", "https://h/p", "h", -1},
      {"https://h/a b", "https://h/a%20b", "h", -1},
      {"https://h/\xC3\xA9", "https://h/%C3%A9", "h", -1},
      {"https://h/?a b'\"", "https://h/?a%20b%27%22", "h", -1},
      {"https://h/#a b`", "https://h/#a%20b%60", "h", -1},
      {"https://%41pp.example/", "https://app.example/", "app.example", -1},
      {"http://127.1/", "http://127.0.0.1/", "127.0.0.1", -1},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/", "127.0.0.1", -1},
      {"http://0177.0.0.1./", "http://127.0.0.1/", "127.0.0.1", -1},
      {"http://4294967295/", "http://255.255.255.255/", "255.255.255.255", -1},
      {"http://0x/", "http://0.0.0.0/", "0.0.0.0", -1},
      {"http://[::1]:8080/", "http://[::1]:8080/", "[::1]", 8080},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "[2001:db8::1:0:0:1]", -1},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", -1},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/", "[1::2:0:0:3:0]", -1},
      {"file:///etc/hosts", "file:///etc/hosts", "", -1},
      {"file://localhost/etc", "file:///etc", "", -1},
      {"about:blank", "about:blank", nullptr, -1},
      {"data:text/plain,hi there", "data:text/plain,hi there", nullptr, -1},
      {"foo://Host/x", "foo://Host/x", "Host", -1},
      {"foo://", "foo://", "", -1},
      {"Foo:/a/../b", "foo:/b", nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    // ASSERT inside the loop returns from the whole test, so one failed parse hides every case
    // after it; the streamed error tells why it failed.
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->href(), c.href);
    // host is compared as an optional, so an absent host fails a case that expects an empty
    // string, and the reverse.
    if (c.host == nullptr) {
      EXPECT_FALSE(url->host);
    } else {
      EXPECT_EQ(url->host, std::string(c.host));
    }
    if (c.port < 0) {
      EXPECT_FALSE(url->port);
    } else {
      EXPECT_EQ(url->port, c.port);
    }
  }
}

TEST(ParseUrl, SplitsTheParts) {
  auto url = parse_url("https://u:p@app.lumivex.studio:8443/a/b?c=d#e");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "app.lumivex.studio");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "c=d");
  EXPECT_EQ(url->fragment, "e");

  auto bare = parse_url("https://h/");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->query);
  EXPECT_FALSE(bare->fragment);
}

TEST(ParseUrl, RefusedAddresses) {
  // Refusals cover ports above 65535 or with signs or letters, and hosts with spaces, forbidden
  // characters or bad escapes. They also cover malformed IPv6 literals, IPv4 parts above 255, more
  // than four IPv4 parts, 4294967296 (one past the 32-bit range), a non-ASCII host, a port with an
  // empty host, and a port on file.
  const char* cases[] = {
      "",
      "   ",
      "app.lumivex.studio/",
      "/relative/path",
      "1http://h/",
      "ht*tp://h/",
      ":foo",
      "https://",
      "https:///",
      "https://:443/",
      "https://h:65536/",
      "https://h:12a/",
      "https://h:-1/",
      "https://ho st/",
      "https://ho<st/",
      "https://ho^st/",
      "https://h%/",
      "https://h%00/",
      "https://user@/",
      "https://[::1/",
      "https://[1:2:3:4:5:6:7:8:9]/",
      "https://[1::2::3]/",
      "https://[::1:]/",
      "https://[g::1]/",
      "http://256.256.256.256/",
      "http://1.2.3.4.5/",
      "http://1.2.3.09/",
      "http://4294967296/",
      "https://b\xC3\xBC\x63her.example/",
      "foo://:80/",
      "file://h:80/",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(parse_url(input));
  }
}

TEST(ParseUrl, DefaultPorts) {
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_FALSE(default_port("file"));
  EXPECT_FALSE(default_port("foo"));
  EXPECT_TRUE(is_special_scheme("file"));
  EXPECT_FALSE(is_special_scheme("HTTPS"));  // schemes arrive lower-cased
}

}  // namespace
}  // namespace lumivex::shell
