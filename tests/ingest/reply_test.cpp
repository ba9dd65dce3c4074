/*
 * Tests json_reply, which builds an http::Reply from a status, a JSON body and the request's
 * Origin. In every case shown, Content-Type comes first. An allowed origin adds three CORS fields
 * that echo it, while an empty or refused origin adds none. The fixed error bodies are pinned to
 * their exact JSON text.
 */
#include "ingest/reply.h"

#include <gtest/gtest.h>

#include <utility>

namespace lumivex::ingest {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Copies the fields into name/value pairs, so one EXPECT_EQ compares a reply's whole header list,
// order included.
Fields fields_of(const http::Reply& reply) {
  Fields out;
  for (const auto& f : reply.fields()) out.emplace_back(f.name, f.value);
  return out;
}

TEST(JsonReply, AllowedOriginGetsTheThreeCorsFieldsAfterContentType) {
  http::Reply reply = json_reply(200, R"({"a":1})", "https://app.lumivex.studio/");
  EXPECT_EQ(reply.status(), 200);
  EXPECT_EQ(reply.body(), R"({"a":1})");
  EXPECT_EQ(fields_of(reply),
            (Fields{{"Content-Type", "application/json"},
                    {"Access-Control-Allow-Origin", "https://app.lumivex.studio/"},
                    {"Access-Control-Allow-Headers", "content-type"},
                    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}}));
}

TEST(JsonReply, OriginIsEchoedExactlyWithPortAndPath) {
  http::Reply reply = json_reply(404, std::string(NOT_FOUND_TEXT), "http://localhost:3000/x//");
  ASSERT_EQ(reply.fields().size(), 4u);
  EXPECT_EQ(reply.fields()[1].value, "http://localhost:3000/x//");
}

TEST(JsonReply, NoOriginOrRefusedOriginGetsContentTypeOnly) {
  // The literal text "null" is refused like any other unlisted origin, not treated as a missing
  // one.
  for (const char* origin : {"", "https://evil.example", "null"}) {
    http::Reply reply = json_reply(403, std::string(ORIGIN_NOT_ALLOWED_TEXT), origin);
    EXPECT_EQ(fields_of(reply), (Fields{{"Content-Type", "application/json"}})) << origin;
  }
}

TEST(JsonReply, EmptyBodyOfThePreflightStillNamesJson) {
  // A 204 preflight with an empty body still carries Content-Type plus the three CORS fields, four
  // fields in all.
  http::Reply reply = json_reply(204, {}, "https://localhost:5173");
  EXPECT_EQ(reply.status(), 204);
  EXPECT_EQ(reply.body(), "");
  EXPECT_EQ(reply.fields().front().name, "Content-Type");
  EXPECT_EQ(reply.fields().front().value, "application/json");
  EXPECT_EQ(reply.fields().size(), 4u);
}

TEST(JsonReply, FixedErrorTextsAreWhatTheWriterProduces) {
  EXPECT_EQ(ORIGIN_NOT_ALLOWED_TEXT, R"({"message":"origin not allowed"})");
  EXPECT_EQ(NOT_FOUND_TEXT, R"({"message":"not found"})");
  EXPECT_EQ(HOST_NOT_ALLOWED_TEXT, R"({"message":"host not allowed"})");
}

}  // namespace
}  // namespace lumivex::ingest
