/*
 * Tests RequestParser, which reads a head and then a body from a caller's buffer. Each call
 * reports the bytes it consumed and whether it needs more, is done, or was refused or failed.
 * Helpers offer input in pieces and drop what was consumed, as a connection would, so the results
 * must not depend on the split. The order is parse_head until done, parse_body until done, then
 * reset before the next request.
 */
#include "http_server/request_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumivex::http {
namespace {

// Feeds `bytes` whole, or in pieces of `step` bytes, as a connection would.
HeadStep feed_head(RequestParser& parser, std::string_view bytes, std::size_t step,
                   std::size_t* used_total) {
  std::string buffer;
  std::size_t offered = 0;
  HeadStep last;
  *used_total = 0;
  while (offered < bytes.size()) {
    // The last piece may be short: 10 bytes with step 4 go as 4, 4 and 2.
    std::size_t n = std::min(step, bytes.size() - offered);
    buffer.append(bytes.substr(offered, n));
    offered += n;
    last = parser.parse_head(buffer);
    buffer.erase(0, last.consumed);
    *used_total += last.consumed;
    // Stops at done or refused, so any bytes not yet offered count as unused.
    if (last.state != HeadState::need_more) break;
  }
  return last;
}

struct Accepted {
  std::string bytes;
  std::string method;
  std::string target;
  int version;
  bool keep_alive;
  std::size_t fields;
};

TEST(RequestParser, AcceptsTheseHeads) {
  // HTTP/1.1 keeps alive unless Connection: close, and 1.0 only with keep-alive in any case. A
  // bare request line ends at one CRLF, as version 9 without keep-alive.
  const Accepted cases[] = {
      {"GET /ping HTTP/1.1\r\n\r\n", "GET", "/ping", 11, true, 0},
      {"GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n", "GET", "/ping", 11, false, 1},
      {"GET / HTTP/1.0\r\n\r\n", "GET", "/", 10, false, 0},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "GET", "/", 10, true, 1},
      {"post /upload?x=%20 HTTP/1.1\r\nA: 1\r\nA: 2\r\n\r\n", "post", "/upload?x=%20", 11, true, 2},
      {"OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", "OPTIONS", "*", 11, true, 1},
      {"GET http://h/p HTTP/1.1\r\nX:  padded \r\n\r\n", "GET", "http://h/p", 11, true, 1},
      {"GET /ping\r\n", "GET", "/ping", 9, false, 0},
      {"GET / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 0\r\n\r\n", "GET", "/", 11, true,
       2},
  };
  for (const auto& c : cases) {
    // First the whole input, then one byte per call.
    for (std::size_t step : {c.bytes.size(), std::size_t{1}}) {
      SCOPED_TRACE(c.bytes + " step " + std::to_string(step));
      RequestParser parser;
      std::size_t used = 0;
      HeadStep result = feed_head(parser, c.bytes, step, &used);
      ASSERT_EQ(result.state, HeadState::done);
      // The parser must take exactly the head and nothing beyond it.
      EXPECT_EQ(used, c.bytes.size());
      EXPECT_EQ(parser.head().method, c.method);
      EXPECT_EQ(parser.head().target, c.target);
      EXPECT_EQ(parser.head().version, c.version);
      EXPECT_EQ(parser.head().keep_alive, c.keep_alive);
      EXPECT_EQ(parser.head().fields.size(), c.fields);
    }
  }
}

TEST(RequestParser, KeepsFieldValuesTrimmedAndInOrder) {
  RequestParser parser;
  std::string bytes = "GET / HTTP/1.1\r\nB: 1\r\nA:\t two words \r\nb: 3\r\n\r\n";
  // Spaces and tabs around a value are trimmed and inner ones kept; names keep their case and
  // order.
  ASSERT_EQ(parser.parse_head(bytes).state, HeadState::done);
  const auto& f = parser.head().fields;
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].name, "B");
  EXPECT_EQ(f[1].value, "two words");
  EXPECT_EQ(f[2].name, "b");
}

TEST(RequestParser, RefusesTheseHeadsWithThisStatus) {
  // A well-formed version other than 1.x gives 505. Malformed versions, control or non-ASCII
  // bytes, bare LF, a space before the colon, a bad length, both framing fields, or chunked not
  // last give 400. Any Expect but 100-continue gives 417, and going over kHeadSizeLimit gives 431
  // even without an end.
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
      {"GET / HTTP/3.0\r\n\r\n", 505},
      {"GET / HTTP/2\r\n\r\n", 400},
      {"GET / HTTP/0.9\r\n\r\n", 400},
      {"GET / HTTP/1.1 \r\n\r\n", 400},
      {"GET\r\n\r\n", 400},
      {"\r\n", 400},
      {"GET /\tx HTTP/1.1\r\n\r\n", 400},
      {"GET /\x80 HTTP/1.1\r\n", 400},
      {"GET / HTTP/1.1\n\n", 400},
      {"GET / HTTP/1.1\r\n: empty name\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nA : b\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nA: \xff\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nExpect: 100-continue, x\r\n\r\n", 417},
      {"GET / HTTP/1.1\r\nExpect: 100-continue\r\nExpect: other\r\n\r\n", 417},
      {"GET / HTTP/1.1\r\nX: " + std::string(kHeadSizeLimit, 'a') + "\r\n\r\n", 431},
      {"GET /" + std::string(kHeadSizeLimit, 'a'), 431},
  };
  for (const auto& [bytes, status] : cases) {
    SCOPED_TRACE(bytes.substr(0, 60));
    RequestParser parser;
    std::size_t used = 0;
    // One call with all the bytes, so a refusal must not wait for more.
    HeadStep result = feed_head(parser, bytes, bytes.size(), &used);
    ASSERT_EQ(result.state, HeadState::refused);
    EXPECT_EQ(parser.refusal_status(), status);
  }
}

TEST(RequestParser, WaitsForTheRestOfAHead) {
  RequestParser parser;
  // Without the blank line, or cut at a lone CR, a head is not done yet.
  EXPECT_EQ(parser.parse_head("GET / HTTP/1.1\r\nHost: a\r\n").state, HeadState::need_more);
  EXPECT_EQ(parser.parse_head("GET / HTTP/1.1\r").state, HeadState::need_more);
}

// Feeds body bytes in pieces, like feed_head, into a sink that keeps up to limit bytes. It returns
// what was kept and sets end to the last state.
std::string read_whole_body(RequestParser& parser, std::string_view bytes, std::size_t step,
                            std::size_t limit, BodyState* end) {
  std::string kept;
  BodySink sink{&kept, limit};
  std::string buffer;
  std::size_t offered = 0;
  *end = BodyState::need_more;
  while (offered < bytes.size()) {
    std::size_t n = std::min(step, bytes.size() - offered);
    buffer.append(bytes.substr(offered, n));
    offered += n;
    BodyStep s = parser.parse_body(buffer, sink);
    buffer.erase(0, s.consumed);
    *end = s.state;
    if (s.state != BodyState::need_more) break;
  }
  return kept;
}

TEST(RequestParser, ReadsLengthAndChunkedBodiesInAnyPieces) {
  struct BodyCase {
    std::string head;
    std::string body_bytes;
    std::string body;
  };
  // The chunked row has a chunk extension, a one-byte chunk that carries the space, and a trailer,
  // none of which reach the body. The third row shows chunked may follow another coding.
  const BodyCase cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", "hello world", "hello world"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "5\r\nhello\r\n1;x=y\r\n \r\n5\r\nworld\r\n0\r\nT: 1\r\n\r\n", "hello world"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "0\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    // Steps of 1, 7 and 1000 split size lines, CRLFs and data at different points.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      SCOPED_TRACE(c.head + " step " + std::to_string(step));
      RequestParser parser;
      ASSERT_EQ(parser.parse_head(c.head).state, HeadState::done);
      EXPECT_TRUE(parser.head().has_body);
      BodyState end;
      EXPECT_EQ(read_whole_body(parser, c.body_bytes, step, 100, &end), c.body);
      EXPECT_EQ(end, BodyState::done);
      EXPECT_TRUE(parser.body_done());
    }
  }
}

TEST(RequestParser, StopsAtTheBodyLimitAndRefusesBadChunks) {
  {
    RequestParser parser;
    ASSERT_EQ(parser.parse_head("POST / HTTP/1.1\r\nContent-Length: 20\r\n\r\n").state,
              HeadState::done);
    BodyState end;
    // Length 20 with limit 10: ten bytes are kept and the state is over_limit, not done.
    EXPECT_EQ(read_whole_body(parser, std::string(20, 'q'), 3, 10, &end), std::string(10, 'q'));
    EXPECT_EQ(end, BodyState::over_limit);
  }
  {
    RequestParser parser;
    ASSERT_EQ(parser.parse_head("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n").state,
              HeadState::done);
    BodyState end;
    // A size line that is not hex fails the body.
    read_whole_body(parser, "zz\r\nab\r\n", 100, 10, &end);
    EXPECT_EQ(end, BodyState::failed);
  }
}

TEST(RequestParser, AHeadWithoutBodyIsDoneAtOnceAndLeavesTheNextRequest) {
  RequestParser parser;
  std::string bytes = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
  HeadStep first = parser.parse_head(bytes);
  ASSERT_EQ(first.state, HeadState::done);
  // 19 is the length of the first head, so the second request starts exactly at consumed.
  EXPECT_EQ(first.consumed, 19u);
  // With no length or coding field, the body is done at once and reset may follow.
  EXPECT_TRUE(parser.body_done());
  parser.reset();
  ASSERT_EQ(parser.parse_head(std::string_view(bytes).substr(first.consumed)).state,
            HeadState::done);
  EXPECT_EQ(parser.head().target, "/b");
}

TEST(RequestParser, ReadsTheTeChoiceAndTheBodyLength) {
  RequestParser parser;
  ASSERT_EQ(parser
                .parse_head("POST / HTTP/1.1\r\nTE: trailers, identity;q=0.5\r\n"
                            "Content-Length: 300000\r\n\r\n")
                .state,
            HeadState::done);
  // TE names identity after trailers, and identity becomes the choice.
  EXPECT_EQ(parser.head().te_choice, CodingChoice::identity);
  // The full Content-Length is left before any body is read.
  EXPECT_EQ(parser.body_bytes_left(), 300000u);
}

}  // namespace
}  // namespace lumivex::http
