/*
 * Tests the Reply value type: a new reply holds its status, its body and a single plain-text
 * Content-Type, and set_field and append_field edit one ordered field list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http_server/server.h"

namespace lumivex::http {
namespace {

// Keeps each name as stored, so a test sees which spelling survives a replacement.
std::vector<std::string> flat(const Reply& reply) {
  std::vector<std::string> out;
  for (const auto& f : reply.fields()) out.push_back(f.name + ": " + f.value);
  return out;
}

TEST(Reply, StartsWithOnePlainTextContentType) {
  Reply reply(404, "nope");
  EXPECT_EQ(reply.status(), 404);
  EXPECT_EQ(reply.body(), "nope");
  EXPECT_THAT(flat(reply), ::testing::ElementsAre("Content-Type: text/plain; charset=utf-8"));
}

TEST(Reply, SetFieldReplacesInPlaceIgnoringCaseAndAppendsOtherwise) {
  Reply reply(200, "");
  reply.append_field("X-After", "1");
  // A differently cased name still matches Content-Type, whose value changes in its first place,
  // ahead of X-After.
  reply.set_field("content-TYPE", "application/json");
  reply.set_field("X-New", "2");
  EXPECT_THAT(flat(reply),
              ::testing::ElementsAre("Content-Type: application/json", "X-After: 1", "X-New: 2"));
}

TEST(Reply, SetFieldLeavesOneFieldOfTheName) {
  Reply reply(200, "");
  reply.append_field("X-A", "1");
  reply.append_field("x-a", "2");
  // The two X-A fields, in either case, leave one field carrying 3.
  reply.set_field("X-A", "3");
  EXPECT_THAT(flat(reply),
              ::testing::ElementsAre("Content-Type: text/plain; charset=utf-8", "X-A: 3"));
}

TEST(Reply, AppendFieldKeepsRepeats) {
  Reply reply(200, "");
  reply.append_field("Set-Cookie", "a=1");
  reply.append_field("Set-Cookie", "b=2");
  EXPECT_EQ(reply.fields().size(), 3u);
}

}  // namespace
}  // namespace lumivex::http
