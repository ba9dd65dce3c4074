/*
 * Drives answer_request with fake requests to pin down the order of its gates and routes. The
 * first Origin field is checked first: a refused origin gets 403 with no CORS field on every
 * method and target. Next the Host field must name a loopback address or be absent. Then OPTIONS
 * answers any target with 204, /ping and /volumes match by prefix, /upload needs exactly POST, and
 * everything else is 404. Replies to an allowed origin carry CORS fields from the origin gate
 * onward.
 */
#include "ingest/dispatch.h"

#include <gtest/gtest.h>

#include "product/version.h"
#include "support/fake_request.h"
#include "support/temp_dir.h"

namespace lumivex::ingest {
namespace {

using test::FakeRequest;
using Fields = std::vector<http::HeaderField>;

// Expected /ping body. The version macro is a string literal, so the three adjacent literals join
// at compile time.
constexpr const char* kPing =
    R"({"app":"lumivex-ingest","version":")" LUMIVEX_VERSION_LITERAL R"("})";

class Dispatch : public ::testing::Test {
 protected:
  // Points the volume listing at an empty temporary folder, so /volumes answers with no volumes.
  Dispatch() { settings.volumes_dir = volumes.path(); }

  http::Reply answer(std::string method, std::string target, Fields fields = {}) {
    FakeRequest request(std::move(method), std::move(target), std::move(fields));
    return answer_request(request, settings);
  }

  test::TempDir volumes{"lumivex-volumes"};
  CompanionSettings settings;
};

// True if any reply field name begins with Access-Control-, compared case-sensitively.
bool has_cors(const http::Reply& reply) {
  for (const auto& f : reply.fields())
    if (f.name.rfind("Access-Control-", 0) == 0) return true;
  return false;
}

TEST_F(Dispatch, RefusedOriginGets403WithoutCorsOnEveryRoute) {
  for (const char* method : {"GET", "OPTIONS", "POST"}) {
    for (const char* target : {"/ping", "/volumes", "/upload", "*", "/x"}) {
      http::Reply reply = answer(method, target, {{"Origin", "https://evil.example"}});
      EXPECT_EQ(reply.status(), 403) << method << " " << target;
      EXPECT_EQ(reply.body(), R"({"message":"origin not allowed"})");
      EXPECT_FALSE(has_cors(reply));
    }
  }
}

TEST_F(Dispatch, OriginGateTakesTheFirstOriginFieldOnly) {
  // First empty, second allowed: no origin, served without CORS fields.
  http::Reply first_empty =
      answer("GET", "/ping", {{"Origin", ""}, {"Origin", "https://localhost"}});
  // An empty first Origin counts as no origin even though a later field is allowed, because later
  // fields are never looked at.
  EXPECT_EQ(first_empty.status(), 200);
  EXPECT_FALSE(has_cors(first_empty));
  // First allowed, second refused: allowed.
  http::Reply first_allowed =
      answer("GET", "/ping", {{"origin", "https://localhost"}, {"Origin", "https://evil.example"}});
  EXPECT_EQ(first_allowed.status(), 200);
  EXPECT_TRUE(has_cors(first_allowed));
  // Name in capitals.
  http::Reply capitals = answer("GET", "/ping", {{"ORIGIN", "https://evil.example"}});
  // Field names match without regard to case, so ORIGIN still reaches the gate and is refused.
  EXPECT_EQ(capitals.status(), 403);
}

TEST_F(Dispatch, PreflightOnAnyTarget) {
  for (const char* target : {"", "*", "/", "/nowhere", "/upload"}) {
    http::Reply allowed = answer("OPTIONS", target, {{"Origin", "https://app.lumivex.studio"}});
    EXPECT_EQ(allowed.status(), 204) << target;
    EXPECT_EQ(allowed.body(), "");
    // An allowed origin gets four fields, the first with value application/json. Without an origin
    // only one field remains.
    ASSERT_EQ(allowed.fields().size(), 4u);
    EXPECT_EQ(allowed.fields()[0].value, "application/json");
    http::Reply no_origin = answer("OPTIONS", target);
    EXPECT_EQ(no_origin.status(), 204);
    EXPECT_EQ(no_origin.fields().size(), 1u);
  }
}

TEST_F(Dispatch, NotFoundCarriesCorsForAllowedOrigin) {
  for (const char* target : {"/", "/pin", "/Ping", "/nothing"}) {
    http::Reply reply = answer("GET", target, {{"Origin", "http://127.0.0.1:3000"}});
    EXPECT_EQ(reply.status(), 404) << target;
    EXPECT_EQ(reply.body(), R"({"message":"not found"})");
    EXPECT_TRUE(has_cors(reply));
  }
}

TEST_F(Dispatch, UploadNeedsPostAndOtherMethodsNeverReadTheBody) {
  // Method matching is case-sensitive, so lowercase post is not POST. body_reads stays zero, so a
  // refused upload never consumes the request body.
  for (const char* method : {"GET", "post", "PUT"}) {
    FakeRequest request(method, "/upload", {}, R"({"path":"/x"})");
    http::Reply reply = answer_request(request, settings);
    EXPECT_EQ(reply.status(), 404) << method;
    EXPECT_EQ(reply.body(), R"({"message":"not found"})");
    EXPECT_EQ(request.body_reads, 0);
  }
}

TEST_F(Dispatch, PingWithAnyMethodAndPrefix) {
  for (const char* method : {"GET", "POST", "HEAD", "DELETE"}) {
    // Targets match by prefix, so a query string or a longer word after /ping still pings,
    // whatever the method.
    for (const char* target : {"/ping", "/ping?x=1", "/pingpong"}) {
      http::Reply reply = answer(method, target);
      EXPECT_EQ(reply.status(), 200);
      EXPECT_EQ(reply.body(), kPing);
    }
  }
}

TEST_F(Dispatch, VolumesListsTheSettingsFolder) {
  // /volumesX matches by the same prefix rule.
  http::Reply reply = answer("GET", "/volumesX");
  EXPECT_EQ(reply.status(), 200);
  EXPECT_EQ(reply.body(), R"({"volumes":[]})");
}

TEST_F(Dispatch, ForeignHostIsRefusedAfterTheOriginGate) {
  http::Reply rebound = answer("GET", "/volumes", {{"Host", "rebound.example:47821"}});
  EXPECT_EQ(rebound.status(), 403);
  EXPECT_EQ(rebound.body(), R"({"message":"host not allowed"})");
  EXPECT_FALSE(has_cors(rebound));
  // A refused origin is told first.
  http::Reply both =
      answer("GET", "/ping", {{"Host", "rebound.example"}, {"Origin", "https://evil.example"}});
  EXPECT_EQ(both.body(), R"({"message":"origin not allowed"})");
  // An allowed origin's page can read why.
  http::Reply allowed =
      answer("OPTIONS", "/ping", {{"Host", "rebound.example"}, {"Origin", "https://localhost"}});
  // A host refusal still carries CORS fields for an allowed origin, so that page's script can read
  // the message. A preflight from a foreign host is refused as well.
  EXPECT_EQ(allowed.status(), 403);
  EXPECT_TRUE(has_cors(allowed));
  // The loopback names pass, and so does a request without Host.
  for (const char* host : {"127.0.0.1:47821", "localhost", "[::1]:47821"})
    EXPECT_EQ(answer("GET", "/ping", {{"Host", host}}).status(), 200) << host;
  EXPECT_EQ(answer("GET", "/ping").status(), 200);
}

}  // namespace
}  // namespace lumivex::ingest
