/*
 * Tests write_reply, which turns a Reply and a ReplyContext into head, body and tail strings that
 * the tests compare joined. A table covers the framing choice, and other tests cover an empty
 * chunked body, dropping the reply's own framing fields, HTTP/0.9 and reason phrases.
 */
#include "http_server/reply_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumivex::http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string whole(const ReplyBytes& bytes) { return bytes.head + bytes.body + bytes.tail; }

struct Case {
  const char* name;
  std::uint16_t status;
  std::size_t body_size;
  ReplyContext context;
  const char* framing;  // the framing field expected, or "" for none
  // False where no byte may follow the head: HEAD, 204, 304 and 1xx.
  bool body_sent;
};

TEST(WriteReply, ChoosesFramingAndBody) {
  // The rows fix the HTTP/1.1 threshold: 32767 bytes stay length-framed and 32768 go chunked.
  // HTTP/1.0 and an identity choice keep Content-Length, and bodiless statuses ignore a chunked
  // choice.
  const Case cases[] = {
      {"small 1.1", 200, 5, {11, false, CodingChoice::none, true}, "Content-Length: 5", true},
      {"32767 1.1",
       200,
       32767,
       {11, false, CodingChoice::none, true},
       "Content-Length: 32767",
       true},
      {"32768 1.1",
       200,
       32768,
       {11, false, CodingChoice::none, true},
       "Transfer-Encoding: chunked",
       true},
      {"32768 1.0",
       200,
       32768,
       {10, false, CodingChoice::none, true},
       "Content-Length: 32768",
       true},
      {"TE chunked",
       200,
       3,
       {11, false, CodingChoice::chunked, true},
       "Transfer-Encoding: chunked",
       true},
      {"TE identity",
       200,
       40000,
       {11, false, CodingChoice::identity, true},
       "Content-Length: 40000",
       true},
      {"204 with TE chunked",
       204,
       0,
       {11, false, CodingChoice::chunked, true},
       "Content-Length: 0",
       false},
      {"HEAD", 200, 9, {11, true, CodingChoice::none, true}, "Content-Length: 9", false},
      {"HEAD large",
       200,
       40000,
       {11, true, CodingChoice::none, true},
       "Transfer-Encoding: chunked",
       false},
      {"304", 304, 4, {11, false, CodingChoice::none, true}, "Content-Length: 4", false},
      {"103", 103, 4, {11, false, CodingChoice::none, true}, "Content-Length: 4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBytes bytes = write_reply(Reply(c.status, std::string(c.body_size, 'x')), c.context);
    std::string head = bytes.head.substr(0, bytes.head.find("\r\n\r\n") + 4);
    // The expected framing field must sit just before the blank line, so it is the last field of
    // the head.
    EXPECT_THAT(head, HasSubstr(std::string("\r\n") + c.framing + "\r\n\r\n"));
    // Everything after the head, tail included, so a stray byte in either part fails the check.
    std::string after = whole(bytes).substr(head.size());
    if (!c.body_sent) {
      EXPECT_EQ(after, "");
    } else if (std::string_view(c.framing).find("chunked") != std::string_view::npos) {
      char size[32];
      // Chunk size is lowercase hex: 32768 gives 8000, and 3 gives 3.
      std::snprintf(size, sizeof size, "%zx", c.body_size);
      EXPECT_EQ(after,
                std::string(size) + "\r\n" + std::string(c.body_size, 'x') + "\r\n0\r\n\r\n");
    } else {
      EXPECT_EQ(after, std::string(c.body_size, 'x'));
    }
  }
}

TEST(WriteReply, EmptyChunkedBodyIsTheLastChunkOnly) {
  ReplyBytes bytes = write_reply(Reply(200, ""), {11, false, CodingChoice::chunked, true});
  // An empty body gets no data chunk, only the zero-size last chunk and its blank line.
  EXPECT_THAT(whole(bytes), ::testing::EndsWith("Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"));
}

TEST(WriteReply, LeavesOutTheConsumersFramingFieldsAndSaysWhenItCloses) {
  Reply reply(200, "abc");
  reply.append_field("Content-Length", "99");
  reply.append_field("transfer-encoding", "gzip");
  reply.append_field("Connection", "upgrade");
  // The last context member set to false adds Connection: close, and the reply's own length and
  // coding fields, in any case, give way to Content-Length 3.
  std::string text = whole(write_reply(std::move(reply), {11, false, CodingChoice::none, false}));
  EXPECT_THAT(text, Not(HasSubstr("99")));
  EXPECT_THAT(text, Not(HasSubstr("gzip")));
  EXPECT_THAT(text, HasSubstr("\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc"));
}

TEST(WriteReply, Http09GetsTheBareBody) {
  // Version 9 gets no status line or fields, and with the head flag it gets not even the body.
  EXPECT_EQ(whole(write_reply(Reply(200, "body"), {9, false, CodingChoice::none, false})), "body");
  EXPECT_EQ(whole(write_reply(Reply(200, "body"), {9, true, CodingChoice::none, false})), "");
}

TEST(WriteReply, StatusLineHasTheReasonPhrase) {
  EXPECT_THAT(whole(write_reply(Reply(404, ""), {})),
              ::testing::StartsWith("HTTP/1.1 404 Not Found\r\n"));
  // An unknown status keeps the space after the code, with an empty reason.
  EXPECT_THAT(whole(write_reply(Reply(799, ""), {})), ::testing::StartsWith("HTTP/1.1 799 \r\n"));
}

}  // namespace
}  // namespace lumivex::http
