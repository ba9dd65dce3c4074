/*
 * Drives post() against FakeDropbox, a local TLS server whose replies and faults are set through
 * FakeBehavior. Each test checks the result of post() and, where it matters, what the fake
 * recorded: requests, header lines, body hashes and connection counts. Most failures are checked
 * only by prefix: rfind(prefix, 0) == 0 means the error starts with "{url}: {kind}", and anything
 * after that is free. Environment variables set by a test are unset again before the test ends.
 */
#include "https_client/https_client.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_dropbox.h"
#include "https_client/root_authorities.h"

namespace lumivex::https {
namespace {

using testing::FakeBehavior;
using testing::FakeDropbox;
using testing::test_certificates;

// Authorization is at index 0 because RefusesUnsendableHeaderValuesBeforeConnecting replaces
// fields[0].
const std::vector<HeaderField> kFields = {
    {"Authorization", "Bearer sekrit"},
    {"Dropbox-API-Arg", R"({"close": false})"},
    {"Content-Type", "application/octet-stream"},
};

// The fake's certificate is issued by the test CA, so these roots let the TLS handshake succeed.
// keep_body defaults to false, and with it the reply body stays empty.
PostOptions trusting_fake(bool keep_body = false) {
  PostOptions options;
  options.root_authorities = test_certificates().ca_pem;
  options.keep_body = keep_body;
  return options;
}

// Takes the text before the first ':' of each header line. A line without ':' is kept whole,
// because find gives npos and substr(0, npos) is the full line.
std::vector<std::string> field_names(const testing::RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& line : request.header_lines) names.push_back(line.substr(0, line.find(':')));
  return names;
}

TEST(HttpsClient, SendsFieldsInOrderOverHttp11) {
  FakeDropbox fake;
  const std::string url = fake.base_url() + "/2/files/upload_session/start";
  // Past 1 MiB curl would ask for 100-continue unless told not to.
  const std::string body(2 * 1024 * 1024 + 3, 'x');
  auto reply = post(url, kFields, body, trusting_fake(true));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_NE(reply->body.find("session_id"), std::string::npos);

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/2/files/upload_session/start");
  EXPECT_EQ(r.version, "HTTP/1.1");
  // The client's own Host, User-Agent and Accept come first, then the caller's fields in the order
  // given, then accept-encoding and Content-Length. No Expect field may appear, even though the
  // body is 2097155 bytes.
  const std::vector<std::string> expected = {
      "Host",         "User-Agent",      "Accept",        "Authorization", "Dropbox-API-Arg",
      "Content-Type", "accept-encoding", "Content-Length"};
  EXPECT_EQ(field_names(r), expected);
  // The port is part of Host because the fake does not listen on a default port.
  EXPECT_EQ(r.header("Host"), fmt::format("127.0.0.1:{}", fake.port()));
  EXPECT_EQ(r.header("User-Agent"), std::string(kUserAgent));
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.header("Authorization"), "Bearer sekrit");
  EXPECT_EQ(r.api_arg, R"({"close": false})");
  EXPECT_EQ(r.header("accept-encoding"), "gzip");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(r.body_length, body.size());
  // Length and SHA-256 together show that the body arrived byte for byte.
  EXPECT_EQ(r.body_sha256, testing::sha256_hex(body));
}

TEST(HttpsClient, EmptyBodyHasContentLengthZero) {
  FakeDropbox fake;
  auto reply = post(fake.base_url() + "/2/files/upload", kFields, "", trusting_fake());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(reply->body.empty());  // not kept
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Length"), "0");
  EXPECT_EQ(requests[0].body_length, 0u);
}

// Three calls produce three connections at the fake, so no connection is reused between calls.
TEST(HttpsClient, EveryCallHasItsOwnConnection) {
  FakeDropbox fake;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(post(fake.base_url() + "/2/files/upload", kFields, "abc", trusting_fake()));
  }
  EXPECT_EQ(fake.connections(), 3);
}

// The fake gzips this reply, and post() must return the decoded JSON text.
TEST(HttpsClient, DecodesGzipReplies) {
  FakeBehavior behavior;
  behavior.start_reply = R"({"session_id":"zipped"})";
  behavior.gzip_start_reply = true;
  FakeDropbox fake(behavior);
  auto reply =
      post(fake.base_url() + "/2/files/upload_session/start", kFields, "a", trusting_fake(true));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, R"({"session_id":"zipped"})");
}

// A 409 status makes post() fail, and the error text is matched exactly: the address, then the
// status code.
TEST(HttpsClient, FailingStatusNamesTheAddress) {
  FakeBehavior behavior;
  behavior.fail_path = "/2/files/upload_session/finish";
  behavior.fail_status = 409;
  FakeDropbox fake(behavior);
  const std::string url = fake.base_url() + "/2/files/upload_session/finish";
  auto reply = post(url, kFields, "a", trusting_fake(true));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), url + ": status code 409");
}

// With two redirects the fake sees three requests, and the last address carries ?hop=2. The error
// names that final address and also the address the call started from.
TEST(HttpsClient, FailingStatusAfterRedirectsNamesBothAddresses) {
  FakeBehavior behavior;
  behavior.fail_path = "/2/files/upload";
  behavior.fail_status = 500;
  behavior.redirects = 2;
  FakeDropbox fake(behavior);
  const std::string url = fake.base_url() + "/2/files/upload";
  auto reply = post(url, kFields, "abc", trusting_fake());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), url + "?hop=2: status code 500 (redirected from " + url + ")");
  // The same POST and body went to every address.
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body_length, 3u);
    EXPECT_EQ(r.header("Authorization"), "Bearer sekrit");
  }
}

// Five redirects mean six requests and still succeed. A sixth redirect fails, and the error is
// prefixed with the starting URL.
TEST(HttpsClient, FollowsFiveRedirectsButNotSix) {
  for (int redirects : {5, 6}) {
    FakeBehavior behavior;
    behavior.redirects = redirects;
    FakeDropbox fake(behavior);
    const std::string url = fake.base_url() + "/2/files/upload";
    auto reply = post(url, kFields, "abc", trusting_fake());
    if (redirects == 5) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->status, 200);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().rfind(url + ": Too Many Redirects", 0), 0u) << reply.error();
    }
  }
}

// The intermediate redirect replies have bodies of their own, but only the final reply's body is
// returned.
TEST(HttpsClient, KeepsOnlyTheFinalReplysBody) {
  FakeBehavior behavior;
  behavior.redirects = 2;
  behavior.start_reply = R"({"session_id":"after-redirects"})";
  FakeDropbox fake(behavior);
  auto reply =
      post(fake.base_url() + "/2/files/upload_session/start", kFields, "a", trusting_fake(true));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, R"({"session_id":"after-redirects"})");
}

TEST(HttpsClient, MalformedReplies) {
  struct Case {
    std::string reply;
    std::string kind;
  };
  // Each raw reply is sent exactly as written. The NUL case gives an explicit length of 50 so that
  // the embedded NUL and the bytes after it stay in the string. The Content-Length 5 case sends
  // only "ab" and closes, and the empty case sends nothing at all.
  const Case cases[] = {
      {"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", "Bad Status"},
      {"HTTX/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "Bad Status"},
      // A good status line, then header lines that are not headers.
      {"HTTP/1.1 200 OK\r\nthis is not a header\r\nContent-Length: 0\r\n\r\n", "Bad Header"},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", "Bad Header"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "Bad Header"},
      {std::string("HTTP/1.1 200 OK\r\nX-Nul: a\0b\r\nContent-Length: 0\r\n\r\n", 50),
       "Bad Header"},
      // The status line of the reply after an interim one still counts as a status line.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", "Bad Status"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", "Bad Header"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", "Network Error"},
      {"", "Network Error"},
  };
  for (const auto& c : cases) {
    FakeBehavior behavior;
    behavior.raw_reply = c.reply;
    FakeDropbox fake(behavior);
    const std::string url = fake.base_url() + "/2/files/upload_session/start";
    auto reply = post(url, kFields, "abc", trusting_fake(true));
    // A failure may come back as the call's error, or as body_failure on a successful reply. An
    // empty body_failure fails the prefix check, so every case must fail in one of the two ways.
    const std::string text = reply ? reply->body_failure.value_or("") : reply.error();
    EXPECT_EQ(text.rfind(url + ": " + c.kind, 0), 0u) << c.reply << " -> " << text;
  }
}

TEST(HttpsClient, RedirectToPlainHttpIsABadUrl) {
  FakeBehavior behavior;
  behavior.redirects = 1;
  behavior.redirect_location = "http://127.0.0.1:1/2/files/upload";
  FakeDropbox fake(behavior);
  const std::string url = fake.base_url() + "/2/files/upload";
  auto reply = post(url, kFields, "abc", trusting_fake());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind(url + ": Bad URL", 0), 0u) << reply.error();
}

// The values cover CR LF, a bare LF, bytes of 0x80 and above, an embedded NUL (kept by the
// explicit length 10), DEL and a control byte.
TEST(HttpsClient, RefusesUnsendableHeaderValuesBeforeConnecting) {
  const std::string values[] = {"Bearer a\r\nX-Evil: 1",        "Bearer a\nb", "Bearer \xc3\xa9",
                                std::string("Bearer a\0b", 10), "Bearer \x7f", "Bearer \x01"};
  FakeDropbox fake;
  for (const auto& value : values) {
    std::vector<HeaderField> fields = kFields;
    fields[0].value = value;
    const std::string url = fake.base_url() + "/2/files/upload";
    auto reply = post(url, fields, "abc", trusting_fake());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().rfind(url + ": Bad Header: ", 0), 0u) << reply.error();
    EXPECT_NE(reply.error().find("Authorization"), std::string::npos);
    // substr(7) skips "Bearer ", so the rest of the value must not be echoed in the error, while
    // the field name is.
    EXPECT_EQ(reply.error().find(value.substr(7)), std::string::npos);
  }
  // No value ever reached the network, because every check runs before connecting.
  EXPECT_EQ(fake.connections(), 0);
}

// Empty, tab, space and printable ASCII pass, while CR, 0x80 and 0x1f do not.
TEST(HttpsClient, SendableHeaderValues) {
  EXPECT_TRUE(is_sendable_header_value(""));
  EXPECT_TRUE(is_sendable_header_value("Bearer a\tb ~!{}"));
  EXPECT_FALSE(is_sendable_header_value("a\rb"));
  EXPECT_FALSE(is_sendable_header_value("a\x80"));
  EXPECT_FALSE(is_sendable_header_value("\x1f"));
}

// Both variables point at the test CA, so the call could only succeed if post() trusted them. The
// built-in roots and an unrelated CA both fail the handshake, so the fake never records a request.
TEST(HttpsClient, TrustsOnlyTheGivenRoots) {
  FakeDropbox fake;
  // The system's trust settings must not matter either.
  ::setenv("SSL_CERT_FILE", test_certificates().ca_file.c_str(), 1);
  ::setenv("CURL_CA_BUNDLE", test_certificates().ca_file.c_str(), 1);
  const std::string url = fake.base_url() + "/2/files/upload";
  PostOptions builtin;
  builtin.root_authorities = builtin_root_authorities();
  auto reply = post(url, kFields, "abc", builtin);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind(url + ": Connection Failed", 0), 0u) << reply.error();

  auto other_roots = read_root_authorities(test_certificates().other_ca_file);
  ASSERT_TRUE(other_roots);
  PostOptions other;
  other.root_authorities = *other_roots;
  EXPECT_FALSE(post(url, kFields, "abc", other));
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("CURL_CA_BUNDLE");
  EXPECT_TRUE(fake.requests().empty());
}

// Each proxy variable points at port 9 on the loopback address. The request still reaches the
// fake, so post() connected directly.
TEST(HttpsClient, IgnoresProxySettingsOfTheEnvironment) {
  FakeDropbox fake;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::setenv(name, "http://127.0.0.1:9", 1);
  }
  auto reply = post(fake.base_url() + "/2/files/upload", kFields, "abc", trusting_fake());
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(fake.requests().size(), 1u);
}

// The fake is destroyed once its port is known, so nothing listens there. The error must include
// the operating system's error number.
TEST(HttpsClient, ConnectionRefused) {
  std::uint16_t port;
  {
    FakeDropbox closed;
    port = closed.port();
  }
  const std::string url = fmt::format("https://127.0.0.1:{}/2/files/upload", port);
  auto reply = post(url, kFields, "abc", trusting_fake());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind(url + ": Connection Failed: ", 0), 0u) << reply.error();
  EXPECT_NE(reply.error().find("(os error 111)"), std::string::npos) << reply.error();
}

TEST(HttpsClient, MalformedAddressIsABadUrl) {
  auto reply = post("https://", kFields, "abc", trusting_fake());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind("https://: Bad URL", 0), 0u) << reply.error();
}

// The fake takes the request and never replies, so the 500 ms read limit ends the call as a
// Network Error.
TEST(HttpsClient, StallBeforeTheReplyIsANetworkError) {
  FakeBehavior behavior;
  behavior.stall = testing::Stall::before_reply;
  FakeDropbox fake(behavior);
  PostOptions options = trusting_fake();
  options.limits.read = std::chrono::milliseconds(500);
  const std::string url = fake.base_url() + "/2/files/upload";
  auto reply = post(url, kFields, "abc", options);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind(url + ": Network Error: ", 0), 0u) << reply.error();
}

// The status arrives but the body stalls. post() still succeeds, and reports the stall through
// body_failure and body_timed_out.
TEST(HttpsClient, StallInTheReplyBodyIsToldApart) {
  FakeBehavior behavior;
  behavior.stall = testing::Stall::in_start_body;
  FakeDropbox fake(behavior);
  PostOptions options = trusting_fake(true);
  options.limits.read = std::chrono::milliseconds(500);
  const std::string url = fake.base_url() + "/2/files/upload_session/start";
  auto reply = post(url, kFields, "abc", options);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_TRUE(reply->body_failure.has_value());
  EXPECT_TRUE(reply->body_timed_out);
  EXPECT_EQ(reply->body_failure->rfind(url + ": Network Error: ", 0), 0u) << *reply->body_failure;
}

TEST(HttpsClient, UnwantedBodyIsNotAwaited) {
  // The status is all a caller without keep_body needs: a stalled body
  // does not hold the call.
  FakeBehavior behavior;
  behavior.stall = testing::Stall::in_start_body;
  FakeDropbox fake(behavior);
  PostOptions options = trusting_fake(false);
  // The read limit is 5 s, yet the call must return within 4 s. That only holds if post() does not
  // wait for the body at all.
  options.limits.read = std::chrono::seconds(5);
  const auto started = std::chrono::steady_clock::now();
  auto reply = post(fake.base_url() + "/2/files/upload_session/start", kFields, "abc", options);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_FALSE(reply->body_failure.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

// A server that stops reading holds the request half-sent: the send limit
// ends the call, and says so.
TEST(HttpsClient, SendLimitEndsACallToAServerThatStopsReading) {
  FakeBehavior behavior;
  behavior.fault = testing::Fault::stop_reading;
  FakeDropbox fake(behavior);
  PostOptions options = trusting_fake();
  options.limits.send = std::chrono::milliseconds(300);
  const std::string url = fake.base_url() + "/2/files/upload_session/start";
  const auto started = std::chrono::steady_clock::now();
  // 8 MiB is meant to be more than the socket buffers can take while the fake is not reading, so
  // sending stalls until the 300 ms send limit ends it.
  auto reply = post(url, kFields, std::string(8 * 1024 * 1024, 'x'), options);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), url + ": Network Error: Timeout was reached: nothing sent for 300 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// A server that takes the request and never answers: the read limit.
TEST(HttpsClient, ReadLimitEndsACallWithoutAReply) {
  FakeBehavior behavior;
  behavior.stall = testing::Stall::before_reply;
  FakeDropbox fake(behavior);
  PostOptions options = trusting_fake();
  options.limits.read = std::chrono::milliseconds(300);
  const std::string url = fake.base_url() + "/2/files/upload";
  const auto started = std::chrono::steady_clock::now();
  // The 1 MiB body is sent in full, and then the wait for a status hits the 300 ms read limit.
  auto reply = post(url, kFields, std::string(1024 * 1024, 'x'), options);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(),
            url + ": Network Error: Timeout was reached: nothing received for 300 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(HttpsClient, ConnectionFaultsAreFailuresOfTheirKind) {
  struct Case {
    testing::Fault fault;
    std::string kind;  // what follows "{address}: "
  };
  const Case cases[] = {
      {testing::Fault::reset_in_body, "Network Error: "},
      {testing::Fault::garbage_reply, "Bad Status: "},
      {testing::Fault::close_before_status, "Network Error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    FakeBehavior behavior;
    behavior.fault = c.fault;
    FakeDropbox fake(behavior);
    const std::string url = fake.base_url() + "/2/files/upload";
    auto reply = post(url, kFields, std::string(2 * 1024 * 1024, 'x'), trusting_fake());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().rfind(url + ": " + c.kind, 0), 0u) << reply.error();
    // The fake recorded the request in each case, so every fault happened after the request had
    // reached it.
    EXPECT_EQ(fake.requests().size(), 1u);
  }
}

TEST(HttpsClient, ServerThatDiedRefusesTheNextCallUntilItIsBack) {
  FakeBehavior behavior;
  behavior.fault = testing::Fault::die_after_reply;
  // The fault fires once. The first call succeeds and the server then goes down, so the second
  // call is refused until revive() brings it back.
  behavior.fault_times = 1;
  FakeDropbox fake(behavior);
  const std::string url = fake.base_url() + "/2/files/upload";
  ASSERT_TRUE(post(url, kFields, "abc", trusting_fake()));
  auto refused = post(url, kFields, "abc", trusting_fake());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind(url + ": Connection Failed: ", 0), 0u) << refused.error();
  EXPECT_NE(refused.error().find("(os error 111)"), std::string::npos) << refused.error();
  ASSERT_TRUE(fake.revive());
  auto again = post(url, kFields, "abc", trusting_fake());
  EXPECT_TRUE(again) << again.error();
}

}  // namespace
}  // namespace lumivex::https
