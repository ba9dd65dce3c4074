// The server over real loopback sockets: framing, field order, refusals,
// Expect, keep-alive and clients that stall.
#include "http_server/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "loopback_client.h"
#include "test_server.h"

namespace lumivex::http {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LoopbackClient;
using ::testing::Not;
using testing::TestServer;

// A 200 reply with its Content-Type replaced in place, so that field stays first among the
// handler's fields.
Reply json_reply(std::string body) {
  Reply reply(200, std::move(body));
  reply.set_field("Content-Type", "application/json");
  return reply;
}

std::string fmt_hex(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

// One request on a fresh connection; the raw reply.
std::string exchange(std::uint16_t port, std::string_view request, bool head = false) {
  LoopbackClient client(port);
  client.send(request);
  // A missing or cut reply becomes a marker text, so a failed check shows it instead of an empty
  // optional.
  return client.read_reply(head).value_or("<no reply>");
}

TEST(Server, PutsServerAndDateBeforeTheConsumersFieldsAndFramingLast) {
  TestServer server([](Request&) {
    Reply reply = json_reply("{}");
    reply.append_field("X-One", "1");
    return reply;
  });
  std::string reply = exchange(server.port(), "GET /ping HTTP/1.1\r\nHost: a\r\n\r\n");
  // The pattern fixes the whole head: Server and Date first, the handler's fields in its own
  // order, the framing field last, then the two-byte body with nothing after.
  std::regex shape(
      "HTTP/1\\.1 200 OK\r\n"
      "Server: lumivex-ingest\r\n"
      "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT\r\n"
      "Content-Type: application/json\r\n"
      "X-One: 1\r\n"
      "Content-Length: 2\r\n"
      "\r\n"
      "\\{\\}");
  EXPECT_TRUE(std::regex_match(reply, shape)) << reply;
}

TEST(Server, KeepsTheReplysOwnServerField) {
  TestServer server([](Request&) {
    Reply reply(200, "x");
    // A reply's own Server field must replace the default one, not join it.
    reply.append_field("Server", "mine");
    return reply;
  });
  std::string head = testing::head_of(exchange(server.port(), "GET / HTTP/1.1\r\n\r\n"));
  EXPECT_THAT(head, HasSubstr("\r\nServer: mine\r\n"));
  EXPECT_THAT(head, Not(HasSubstr("lumivex-ingest")));
}

TEST(Server, DeliversMethodTargetAndRepeatedFieldsInArrivalOrder) {
  TestServer server;
  // An unknown method, escapes and a query must reach the handler as sent. Two Origin fields
  // differing in case stay apart and in order, and an empty value is kept.
  exchange(server.port(),
           "brew /a%20b?q=1&r HTTP/1.1\r\nOrigin: x\r\nAccept: */*\r\norigin: y\r\n"
           "X-Empty:\r\n\r\n");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "brew");
  EXPECT_EQ(seen[0].target, "/a%20b?q=1&r");
  std::vector<std::string> flat;
  for (const auto& f : seen[0].fields) flat.push_back(f.name + "=" + f.value);
  EXPECT_THAT(flat, ElementsAre("Origin=x", "Accept=*/*", "origin=y", "X-Empty="));
}

struct FramingCase {
  const char* name;
  std::string request_line_and_fields;
  std::size_t body_size;
  bool chunked;
};

TEST(Server, FramesBodiesByLengthOrChunkedAsTheClientAllows) {
  // HTTP/1.1 goes chunked from 32768 bytes unless TE names identity first, and a TE naming neither
  // keeps that size rule. HTTP/1.0 gets Content-Length in every row, even with TE: chunked.
  const FramingCase cases[] = {
      {"1.1 below threshold", "GET / HTTP/1.1\r\n", 32767, false},
      {"1.1 at threshold", "GET / HTTP/1.1\r\n", 32768, true},
      {"1.1 TE chunked, small", "GET / HTTP/1.1\r\nTE: chunked\r\n", 10, true},
      {"1.1 TE identity, large", "GET / HTTP/1.1\r\nTE: identity\r\n", 40000, false},
      {"1.1 TE names neither", "GET / HTTP/1.1\r\nTE: trailers\r\n", 40000, true},
      {"1.1 TE first named decides", "GET / HTTP/1.1\r\nTE: gzip;q=1, Identity, chunked\r\n", 40000,
       false},
      {"1.0 large", "GET / HTTP/1.0\r\n", 40000, false},
      {"1.0 TE chunked", "GET / HTTP/1.0\r\nTE: chunked\r\n", 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t size = c.body_size;
    // A fresh server for each row; the handler captures the size by value.
    TestServer server([size](Request&) { return Reply(200, std::string(size, 'b')); });
    std::string reply = exchange(server.port(), c.request_line_and_fields + "\r\n");
    std::string head = testing::head_of(reply);
    std::string body = testing::body_of(reply);
    if (c.chunked) {
      EXPECT_THAT(head, HasSubstr("\r\nTransfer-Encoding: chunked"));
      EXPECT_THAT(head, Not(HasSubstr("Content-Length")));
      // One data chunk of the full size, then the last chunk.
      EXPECT_EQ(body, fmt_hex(size) + "\r\n" + std::string(size, 'b') + "\r\n0\r\n\r\n");
    } else {
      EXPECT_THAT(head, HasSubstr("\r\nContent-Length: " + std::to_string(size)));
      EXPECT_THAT(head, Not(HasSubstr("Transfer-Encoding")));
      EXPECT_EQ(body.size(), size);
    }
  }
}

TEST(Server, AnswersHttp10InItsOwnFramingAndKeepsItOpenOnlyWhenAsked) {
  TestServer server([](Request&) { return Reply(200, "hello"); });
  {
    LoopbackClient client(server.port());
    client.send("GET / HTTP/1.0\r\n\r\n");
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    // HTTP/1.0 without keep-alive: the reply says Connection: close, and the server must close
    // after it.
    EXPECT_THAT(*reply, HasSubstr("\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello"));
    EXPECT_TRUE(client.closed_by_peer());
  }
  {
    LoopbackClient client(server.port());
    client.send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    // Asked for keep-alive, a 1.0 client gets the field back and may send a second request on the
    // same connection.
    EXPECT_THAT(*reply, HasSubstr("\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello"));
    client.send("GET /2 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(client.read_reply());
  }
}

TEST(Server, SendsNoBodyForHeadAnd204ButKeepsStatusAndFields) {
  TestServer server([](Request& request) {
    if (request.target() == "/empty") return Reply(204, "");
    Reply reply = json_reply("{\"app\":1}");
    reply.set_field("X-Route", "ping");
    return reply;
  });
  LoopbackClient client(server.port());
  client.send("HEAD /ping HTTP/1.1\r\n\r\n");
  // Reading stops at the blank line, so body bytes sent in error would show up later as stray
  // bytes.
  auto head = client.read_reply(true);
  ASSERT_TRUE(head);
  EXPECT_THAT(*head, HasSubstr("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(*head, HasSubstr("\r\nX-Route: ping\r\nContent-Length: 9\r\n\r\n"));
  EXPECT_EQ(testing::body_of(*head), "");

  client.send("GET /empty HTTP/1.1\r\nTE: chunked\r\n\r\n");
  auto empty = client.read_reply();
  ASSERT_TRUE(empty);
  EXPECT_THAT(*empty, HasSubstr("HTTP/1.1 204 No Content\r\n"));
  // Even with TE: chunked, a 204 is framed by Content-Length 0 with no body.
  EXPECT_THAT(*empty, HasSubstr("\r\nContent-Length: 0\r\n\r\n"));
  // Nothing stray follows either reply on the connection.
  EXPECT_TRUE(client.quiet_for(50ms));
}

TEST(Server, RefusesHttp2And3With505AndTheFixedText) {
  TestServer server;
  for (const char* version : {"HTTP/2.0", "HTTP/3.0"}) {
    SCOPED_TRACE(version);
    LoopbackClient client(server.port());
    // The version is well formed but not 1.x, so the refusal comes before any handler call, with a
    // fixed body.
    client.send(std::string("GET /ping ") + version + "\r\nHost: a\r\n\r\n");
    std::string all = client.read_all();
    EXPECT_THAT(all, ::testing::StartsWith("HTTP/1.1 505 HTTP Version Not Supported\r\n"));
    EXPECT_EQ(testing::body_of(all), "This server only supports HTTP versions 1.0 and 1.1");
  }
  // No refused request reaches the handler.
  EXPECT_TRUE(server.seen().empty());
}

TEST(Server, Refuses400AndClosesForMalformedOrNonAsciiHeads) {
  // The cases are extra or leading spaces, trailing junk, and any version but an exact upper-case
  // 1.0 or 1.1. They also include a bad method character, non-ASCII bytes, a line without a colon,
  // a space in a name, a control byte, two lengths, and a coding without chunked last.
  const std::string cases[] = {
      "GET  /ping HTTP/1.1\r\n\r\n",
      " GET /ping HTTP/1.1\r\n\r\n",
      "GET /ping HTTP/1.1 x\r\n\r\n",
      "GET /ping HTTP/1.2\r\n\r\n",
      "GET /ping HTTP/1\r\n\r\n",
      "GET /ping http/1.1\r\n\r\n",
      "G(T /ping HTTP/1.1\r\n\r\n",
      "GET /p\xc3\xa9 HTTP/1.1\r\n\r\n",
      "GET /ping HTTP/1.1\r\nNo colon here\r\n\r\n",
      "GET /ping HTTP/1.1\r\nBad Name: x\r\n\r\n",
      "GET /ping HTTP/1.1\r\nX-Name: caf\xc3\xa9\r\n\r\n",
      "GET /ping HTTP/1.1\r\nX-N\xc3\xa4me: x\r\n\r\n",
      "GET /ping HTTP/1.1\r\nX: a\x01"
      "b\r\n\r\n",
      "POST /ping HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab",
      "POST /ping HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nab",
  };
  TestServer server;
  for (const auto& request : cases) {
    SCOPED_TRACE(request);
    LoopbackClient client(server.port());
    client.send(request);
    // read_all waits for the close or three seconds, so it also catches any bytes after the
    // refusal.
    std::string all = client.read_all();
    EXPECT_THAT(all, ::testing::StartsWith("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_THAT(all, HasSubstr("\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(testing::body_of(all), "");
  }
  EXPECT_TRUE(server.seen().empty());
}

TEST(Server, RefusesHeadsOverTheSizeOrCountLimitWith431) {
  TestServer server;
  std::string many = "GET / HTTP/1.1\r\n";
  // 101 small fields trip the count limit, and one 70 KiB value trips the size limit.
  for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  std::string huge = "GET / HTTP/1.1\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n";
  for (const auto& request : {many + "\r\n", huge}) {
    LoopbackClient client(server.port());
    client.send(request);
    EXPECT_THAT(client.read_all(), ::testing::StartsWith("HTTP/1.1 431 "));
  }
  EXPECT_TRUE(server.seen().empty());
}

TEST(Server, ServesHttp09WithTheBareBodyThenCloses) {
  TestServer server([](Request&) { return json_reply("{\"app\":\"x\"}"); });
  LoopbackClient client(server.port());
  client.send("GET /ping\r\n");
  // No version means a bare body: no status line, no fields, then a close.
  EXPECT_EQ(client.read_all(), "{\"app\":\"x\"}");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/ping");
  // An HTTP/0.9 request has no fields, so the handler sees none.
  EXPECT_TRUE(seen[0].fields.empty());
}

// A handler that reads the body when the target says so and answers with it.
Reply body_echo(Request& request) {
  // A target starting with /read reads at most 16 bytes, waiting up to 300 ms; other targets leave
  // the body alone. rfind at position 0 tests the prefix.
  if (request.target().rfind("/read", 0) != 0) return Reply(200, "unread");
  BodyRead read = request.read_body(16, 300ms);
  // Flags become words after the bytes, so one body check covers both, as in abc incomplete.
  std::string text =
      read.bytes + (read.too_large ? " too_large" : "") + (read.complete ? "" : " incomplete");
  return Reply(200, text);
}

TEST(Server, AnswersExpectContinueOnceAndOnlyWhenTheBodyIsRead) {
  TestServer server(body_echo);
  {
    LoopbackClient client(server.port());
    client.send("POST /read HTTP/1.1\r\nExpect: 100-CONTINUE\r\nContent-Length: 4\r\n\r\n");
    // The interim 100 comes only when the handler reads, as a bare status line. read_reply takes
    // it as a reply of its own, since 1xx has no body.
    auto interim = client.read_reply();
    ASSERT_TRUE(interim);
    EXPECT_EQ(*interim, "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("abcd");
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_THAT(*reply, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(testing::body_of(*reply), "abcd");
    // The connection goes on.
    client.send("GET /again HTTP/1.1\r\n\r\n");
    auto again = client.read_reply();
    ASSERT_TRUE(again);
    EXPECT_EQ(testing::body_of(*again), "unread");
  }
  {
    // The route never reads the body: no 100, the final reply, then close
    // (the client might never send the body).
    LoopbackClient client(server.port());
    client.send("POST /other HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    std::string all = client.read_all();
    EXPECT_THAT(all, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(all, Not(HasSubstr("100 Continue")));
    EXPECT_THAT(all, HasSubstr("Connection: close"));
  }
}

TEST(Server, AnswersExpectContinueOnAnEmptyBodyWhenItIsRead) {
  TestServer server(body_echo);
  LoopbackClient client(server.port());
  // Content-Length 0 still earns the 100 once the body is read, and the connection stays usable
  // afterwards.
  client.send("POST /read HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n");
  auto interim = client.read_reply();
  ASSERT_TRUE(interim);
  EXPECT_EQ(*interim, "HTTP/1.1 100 Continue\r\n\r\n");
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_THAT(*reply, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_EQ(testing::body_of(*reply), "");
  client.send("GET /again HTTP/1.1\r\n\r\n");
  auto again = client.read_reply();
  ASSERT_TRUE(again);
  EXPECT_EQ(testing::body_of(*again), "unread");
}

TEST(Server, RefusesOtherExpectationsWith417AndCloses) {
  TestServer server(body_echo);
  // A near match, an empty value and an unrelated one all get 417 before the handler runs.
  for (const char* value : {"100-continue-please", "", "200-ok"}) {
    SCOPED_TRACE(value);
    LoopbackClient client(server.port());
    client.send(std::string("POST /read HTTP/1.1\r\nExpect: ") + value +
                "\r\nContent-Length: 1\r\n\r\nx");
    std::string all = client.read_all();
    EXPECT_THAT(all, ::testing::StartsWith("HTTP/1.1 417 Expectation Failed\r\n"));
    EXPECT_THAT(all, HasSubstr("Connection: close"));
  }
  EXPECT_TRUE(server.seen().empty());
}

TEST(Server, KeepsAliveAcrossSequentialAndPipelinedRequests) {
  // Each reply echoes its target, so a reply given to the wrong request shows.
  TestServer server([](Request& request) { return Reply(200, std::string(request.target())); });
  LoopbackClient client(server.port());
  for (const char* target : {"/a", "/b", "/c"}) {
    client.send(std::string("GET ") + target + " HTTP/1.1\r\n\r\n");
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(testing::body_of(*reply), target);
  }
  // Three heads in one send; the last asks for close, so the server closes after the third reply.
  client.send(
      "GET /d HTTP/1.1\r\n\r\nGET /e HTTP/1.1\r\n\r\nGET /f HTTP/1.1\r\nConnection: close\r\n\r\n");
  for (const char* target : {"/d", "/e", "/f"}) {
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(testing::body_of(*reply), target);
  }
  EXPECT_TRUE(client.closed_by_peer());
}

TEST(Server, AnswersAClientThatEndedItsSendingSide) {
  TestServer server([](Request&) {
    std::this_thread::sleep_for(20ms);  // the end of input arrives first
    return Reply(200, "still here");
  });
  LoopbackClient client(server.port());
  client.send("GET /half HTTP/1.1\r\n\r\n");
  ::shutdown(client.fd(), SHUT_WR);
  // With its sending side shut, the client still reads, and the reply must come despite the end of
  // input.
  EXPECT_EQ(testing::body_of(client.read_all()), "still here");
}

TEST(Server, AnswersPipelinedRequestsBeforeRefusingWhatFollowsThem) {
  TestServer server([](Request& request) { return Reply(200, std::string(request.target())); });
  LoopbackClient client(server.port());
  client.send("GET /one HTTP/1.1\r\n\r\nGET /two HTTP/1.1\r\n\r\nGET /3 HTTP/9.9\r\n\r\n");
  std::string all = client.read_all();
  // Each body is the target just after a blank line, so finding it locates that reply in the
  // stream.
  auto one = all.find("\r\n\r\n/one");
  auto two = all.find("\r\n\r\n/two");
  auto refusal = all.find("HTTP/1.1 400 Bad Request");
  EXPECT_NE(one, std::string::npos);
  EXPECT_LT(one, two);
  EXPECT_LT(two, refusal);
  EXPECT_NE(refusal, std::string::npos);
}

TEST(Server, DropsAnUnreadBodyAndGoesOnWithTheNextRequest) {
  TestServer server(body_echo);
  LoopbackClient client(server.port());
  client.send("POST /skip HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
  // Both requests go before any reply, and the handler reads neither body.
  client.send("POST /skip HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  auto first = client.read_reply();
  ASSERT_TRUE(first);
  // A length-framed unread body is skipped and the connection kept.
  EXPECT_THAT(*first, Not(HasSubstr("Connection: close")));
  auto second = client.read_reply();
  ASSERT_TRUE(second);
  // An unread chunked body ends the connection after the reply.
  EXPECT_THAT(*second, HasSubstr("Connection: close"));
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
}

TEST(Server, ReadsChunkedBodies) {
  TestServer server(body_echo);
  LoopbackClient client(server.port());
  client.send(
      "POST /read HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n");
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  // The chunk extension and the trailer stay out of the body.
  EXPECT_EQ(testing::body_of(*reply), "Wikipedia");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fields.size(), 1u);  // the trailer is not a field of the request
}

TEST(Server, StopsReadingABodyOverTheLimitAndClosesAfterTheReply) {
  TestServer server(body_echo);
  LoopbackClient client(server.port());
  client.send("POST /read HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'z'));
  std::string all = client.read_all();
  // 40 bytes against the handler's 16-byte cap: 16 come back flagged too_large, the rest is left
  // unread, and so the connection closes.
  EXPECT_EQ(testing::body_of(all), std::string(16, 'z') + " too_large");
  EXPECT_THAT(all, HasSubstr("Connection: close"));
}

TEST(Server, GivesUpOnAStalledBodyAfterTheIdleLimit) {
  TestServer server(body_echo);
  LoopbackClient client(server.port());
  // Only 3 of the 10 body bytes ever come, so the read ends with what arrived.
  client.send("POST /read HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(testing::body_of(*reply), "abc incomplete");
}

TEST(Server, AStalledClientDoesNotHoldOthersBack) {
  TestServer server;
  LoopbackClient stalled(server.port());
  // This head never gets its blank line, and it must not block the rest.
  stalled.send("GET /never-finished HTTP/1.1\r\nHost: a\r\n");
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  for (int batch = 0; batch < 4; ++batch) {
    // Batches below the listen backlog, each followed by a ping on a new
    // connection: it is answered while every earlier connection sits idle.
    for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<LoopbackClient>(server.port()));
    std::string reply = exchange(server.port(), "GET /ping HTTP/1.1\r\n\r\n");
    EXPECT_THAT(reply, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
  }
  // Still open and silent: the stalled head got neither a reply nor a close.
  EXPECT_TRUE(stalled.quiet_for(10ms));
}

TEST(Server, RespondReportsAClientThatHasGone) {
  TestServer server([](Request&) {
    std::this_thread::sleep_for(100ms);  // the client resets meanwhile
    // A large body keeps the write going after the client has reset.
    return Reply(200, std::string(4 * 1024 * 1024, 'x'));
  });
  {
    LoopbackClient client(server.port());
    // Linger on with zero time makes close send a reset rather than a normal close.
    linger reset{1, 0};
    ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    client.send("GET /gone HTTP/1.1\r\n\r\n");
  }
  ASSERT_TRUE(server.wait_answered(1));
  // One write failure is reported, its text carrying an OS error number.
  EXPECT_THAT(server.respond_errors(), ElementsAre(HasSubstr("(os error")));
  // The server still serves.
  EXPECT_THAT(exchange(server.port(), "GET / HTTP/1.1\r\n\r\n"),
              ::testing::StartsWith("HTTP/1.1 200"));
}

TEST(Server, ASlowReaderDoesNotHoldTheConsumer) {
  TestServer server([](Request& request) {
    return Reply(200, std::string(request.target() == "/big" ? 8 * 1024 * 1024 : 2, 'x'));
  });
  LoopbackClient slow(server.port());
  slow.send("GET /big HTTP/1.1\r\n\r\n");  // and never read
  ASSERT_TRUE(server.wait_answered(1));
  // Had sending the unread 8 MiB held the consumer, this request on another connection would go
  // unanswered.
  EXPECT_THAT(exchange(server.port(), "GET /small HTTP/1.1\r\n\r\n"),
              ::testing::StartsWith("HTTP/1.1 200"));
}

TEST(Server, KeepsRepliesInOrderAndWaitsForAClientThatDoesNotRead) {
  static constexpr std::size_t big = 8 * 1024 * 1024;
  TestServer server([](Request& request) {
    return Reply(200, request.target() == "/big" ? std::string(big, 'x') : "small");
  });
  LoopbackClient client(server.port());
  // Both requests go in one send; TE: identity keeps the big reply length-framed.
  client.send("GET /big HTTP/1.1\r\nTE: identity\r\n\r\nGET /small HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(server.wait_answered(1));  // the first is being sent, nothing was read
  // While megabytes wait unread, the next request is not taken.
  std::this_thread::sleep_for(50ms);
  // Only /big has reached the handler: the connection's next request waits until the earlier reply
  // is out.
  EXPECT_EQ(server.seen().size(), 1u);
  auto first = client.read_reply();
  ASSERT_TRUE(first);
  EXPECT_EQ(testing::body_of(*first).size(), big);
  // Reading the big reply frees the connection, and /small is answered behind it.
  auto second = client.read_reply();
  ASSERT_TRUE(second);
  EXPECT_EQ(testing::body_of(*second), "small");
}

TEST(Server, NextRequestGivesTheAcceptFailure) {
  // A socket that does not listen cannot accept.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Listener takes the socket as it is; with no listen call, the first accept fails.
  auto server = Server::start(Listener{fd, 0});
  auto request = server->next_request();
  ASSERT_FALSE(request);
  // The accept error reaches the consumer through next_request, with an OS error number in its
  // text.
  EXPECT_THAT(request.error(), HasSubstr("(os error 22)"));
}

// Connects `fd` to `port` on 127.0.0.1, blocking.
bool connect_loopback(int fd, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Runs in a child process: uses up every descriptor, connects a socket made
// before (so the server cannot accept it), sends a ping, frees the
// descriptors and waits for the answer. Exits 0 when the ping is answered.
[[noreturn]] void ping_while_out_of_descriptors() {
  TestServer server;
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  std::vector<int> fillers;
  // Caps descriptor numbers just above client's, so the dup loop can take every free one. The
  // server, in this same process, can then accept nothing.
  rlimit limit{static_cast<rlim_t>(client) + 16, static_cast<rlim_t>(client) + 16};
  ::setrlimit(RLIMIT_NOFILE, &limit);
  // dup takes the lowest free number each time and returns -1 once none is left.
  for (int fd; (fd = ::dup(client)) >= 0;) fillers.push_back(fd);
  // client was made before the fill, so connecting needs no new descriptor; the connection waits
  // in the listen queue.
  if (!connect_loopback(client, server.port())) std::_Exit(2);
  std::string_view ping = "GET /ping HTTP/1.1\r\n\r\n";
  if (::send(client, ping.data(), ping.size(), 0) != static_cast<ssize_t>(ping.size()))
    std::_Exit(3);
  std::this_thread::sleep_for(120ms);  // accepting fails meanwhile
  // Freeing descriptors must be enough for accepting to resume by itself.
  for (int fd : fillers) ::close(fd);
  pollfd p{client, POLLIN, 0};
  char reply[64] = {};
  // Waits up to 3 s and reads only the start of the reply, enough for the status line.
  if (::poll(&p, 1, 3000) != 1 || ::recv(client, reply, sizeof reply - 1, 0) <= 0) std::_Exit(4);
  // Exits 0 only for a 200 status line; each other exit code names the step that failed.
  std::_Exit(std::string_view(reply).rfind("HTTP/1.1 200 OK\r\n", 0) == 0 ? 0 : 5);
}

TEST(ServerDeathTest, KeepsAcceptingAfterRunningOutOfDescriptors) {
  // threadsafe style re-executes the test binary for the child rather than going on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any output, so only the exit code is judged.
  EXPECT_EXIT(ping_while_out_of_descriptors(), ::testing::ExitedWithCode(0), "");
}

// Runs in a child process: idle connections, a half-sent head, then every
// descriptor used up and a connection from a socket made before. The server
// must close the idle connection that waited longest to accept it, and keep
// the one whose head is on its way. The descriptors are freed before the
// ping goes (a sanitizer's checks need some). Exits 0 when all that holds.
[[noreturn]] void make_room_when_out_of_descriptors() {
  TestServer server;
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  // Four idle, the partial head, four more: this order sets who has waited longest, with
  // idle.front() first.
  for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<LoopbackClient>(server.port()));
  LoopbackClient partial(server.port());
  partial.send("GET /partial HTTP/1.1\r\n");
  for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<LoopbackClient>(server.port()));
  std::this_thread::sleep_for(100ms);  // all accepted
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  // Far above what the server holds, so the cap is not what stops it.
  rlimit limit{static_cast<rlim_t>(client) + 200, static_cast<rlim_t>(client) + 200};
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(client)) >= 0;) fillers.push_back(fd);
  if (!connect_loopback(client, server.port())) std::_Exit(2);
  // The server should close the oldest idle connection to take the new one; the fillers go right
  // after, pass or fail.
  const bool room_made = idle.front()->closed_by_peer(2s);  // the longest idle
  for (int fd : fillers) ::close(fd);
  if (!room_made) std::_Exit(3);
  // Only one was closed: the newest idle connection is still open.
  if (!idle.back()->quiet_for(10ms)) std::_Exit(4);  // the newest is still open
  std::string_view ping = "GET /ping HTTP/1.1\r\n\r\n";
  if (::send(client, ping.data(), ping.size(), 0) != static_cast<ssize_t>(ping.size()))
    std::_Exit(5);
  pollfd p{client, POLLIN, 0};
  char reply[64] = {};
  if (::poll(&p, 1, 3000) != 1 || ::recv(client, reply, sizeof reply - 1, 0) <= 0) std::_Exit(6);
  if (std::string_view(reply).rfind("HTTP/1.1 200 OK\r\n", 0) != 0) std::_Exit(7);
  partial.send("\r\n");
  auto answer = partial.read_reply();
  // The kept partial head completes and gets the default handler's ok.
  std::_Exit(answer && testing::body_of(*answer) == "ok" ? 0 : 8);
}

TEST(ServerDeathTest, ClosesTheLongestIdleConnectionWhenOutOfDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(make_room_when_out_of_descriptors(), ::testing::ExitedWithCode(0), "");
}

// Limits short enough that a stalled client is closed within a test's time.
ServerSettings short_limits() {
  ServerSettings settings;
  // Head, body-idle and send limits are set to 300 ms; idle_limit and body_time_limit keep their
  // defaults.
  settings.head_time_limit = 300ms;
  settings.body_idle_limit = 300ms;
  settings.send_limit = 300ms;
  return settings;
}

TEST(Server, ClosesAHeadNotCompleteWithinTheHeadTimeLimit) {
  TestServer server(nullptr, short_limits());
  LoopbackClient silent(server.port());  // sends nothing: only the idle limit, far off
  LoopbackClient dribbling(server.port());
  const std::string head = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  // Counts the bytes sent before the loop stops at a failed send, or at a reply or close within a
  // 50 ms wait.
  std::size_t sent = 0;
  // One byte every 50 ms: the head would take two seconds.
  while (sent < head.size() && dribbling.send(head.substr(sent, 1)) && dribbling.quiet_for(50ms))
    ++sent;
  EXPECT_LT(sent, head.size());
  EXPECT_TRUE(dribbling.closed_by_peer());
  // Cut short by the head limit: fewer bytes than the head, a close, and far less than the two
  // seconds the head would need.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_TRUE(server.seen().empty());

  // The silent connection, which sent nothing, is still open and is served.
  EXPECT_TRUE(silent.quiet_for(10ms));
  silent.send("GET /still-open HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(silent.read_reply());
}

TEST(Server, AnswersWhatCameBeforeAStalledHeadThenCloses) {
  TestServer server([](Request& request) { return Reply(200, std::string(request.target())); },
                    short_limits());
  LoopbackClient client(server.port());
  // The first head is whole and is answered; the second stops mid-field, so the head limit closes
  // the connection after the first reply.
  client.send("GET /first HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\nHo");
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(testing::body_of(*reply), "/first");
  EXPECT_TRUE(client.closed_by_peer());
  // The unfinished second request never reaches the handler.
  EXPECT_EQ(server.seen().size(), 1u);
}

// Reads the body with an idle time far beyond the server's body idle limit.
Reply patient_body_echo(Request& request) {
  if (request.target().rfind("/read", 0) != 0) return Reply(200, "unread");
  BodyRead read = request.read_body(64, 20s);
  return Reply(200, read.bytes + (read.complete ? "" : " incomplete"));
}

TEST(Server, TheBodyIdleLimitEndsAStalledBodyBeforeTheConsumersOwnTime) {
  TestServer server(patient_body_echo, short_limits());
  LoopbackClient client(server.port());
  client.send("POST /read HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  auto reply = client.read_reply();  // within 3 s, not the reader's 20 s
  ASSERT_TRUE(reply);
  EXPECT_EQ(testing::body_of(*reply), "abc incomplete");
  // A body cut by the server's body idle limit ends the connection after the reply.
  EXPECT_THAT(*reply, HasSubstr("Connection: close"));
  EXPECT_TRUE(client.closed_by_peer());
}

TEST(Server, ClosesAfterTheReplyWhenAnUnreadBodyStalls) {
  TestServer server(patient_body_echo, short_limits());
  LoopbackClient client(server.port());
  client.send("POST /skip HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  // The handler never reads and 7 body bytes never come, so the next head cannot be found and the
  // connection closes after the reply.
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(testing::body_of(*reply), "unread");
  EXPECT_TRUE(client.closed_by_peer());
}

TEST(Server, StalledBodiesRunOutTogetherNotOneAfterAnother) {
  TestServer server(patient_body_echo, short_limits());
  constexpr int kClients = 20;  // one after another: 20 x 300 ms
  std::vector<std::unique_ptr<LoopbackClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<LoopbackClient>(server.port()));
    // Each body stops 8 bytes short, so all 20 stall at once.
    clients.back()->send("POST /read HTTP/1.1\r\nContent-Length: 10\r\n\r\nab");
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto& client : clients) {
    auto reply = client->read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(testing::body_of(*reply), "ab incomplete");
  }
  // One after another they would take about 6 s; under 3 s means their limits run together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_THAT(exchange(server.port(), "GET /ping HTTP/1.1\r\n\r\n"),
              ::testing::StartsWith("HTTP/1.1 200"));
}

TEST(Server, ABodyTrickledWithinTheIdleLimitEndsAtTheBodyTimeLimit) {
  ServerSettings settings = short_limits();
  // 800 ms for the whole body, while a byte every 100 ms never trips the 300 ms idle limit.
  settings.body_time_limit = 800ms;
  TestServer server(patient_body_echo, settings);
  LoopbackClient client(server.port());
  LoopbackClient page(server.port());
  const auto start = std::chrono::steady_clock::now();
  client.send("POST /read HTTP/1.1\r\nContent-Length: 40\r\n\r\n");
  page.send("GET /ping HTTP/1.1\r\n\r\n");  // queued behind the body's request
  // A byte every 100 ms, well within the idle limit: the body would take 4 s.
  std::size_t sent = 0;
  while (sent < 40 && client.send("x") && client.quiet_for(100ms)) ++sent;
  const auto took = std::chrono::steady_clock::now() - start;
  // Each 100 ms wait doubles as a check, so sending stops once the reply or close arrives, short
  // of all 40 bytes.
  EXPECT_LT(sent, 40u);
  EXPECT_GE(took, 700ms);
  // 700 ms leaves slack under the 800 ms limit, and 2.5 s is far below the 4 s the body would
  // need.
  EXPECT_LT(took, 2500ms);
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  // What came by the limit is the body.
  EXPECT_THAT(testing::body_of(*reply), ::testing::MatchesRegex("x+ incomplete"));
  EXPECT_THAT(*reply, HasSubstr("Connection: close"));
  EXPECT_TRUE(client.closed_by_peer());
  // The ping queued behind the cut body is answered too.
  auto ping = page.read_reply();
  ASSERT_TRUE(ping);
  EXPECT_THAT(*ping, ::testing::StartsWith("HTTP/1.1 200"));
}

TEST(Server, TimeABodyWaitsForTheConsumerDoesNotCountAgainstIt) {
  ServerSettings settings = short_limits();
  // This is far below the busy handler's one second, which the body would exceed if waiting
  // counted.
  settings.body_time_limit = 300ms;
  TestServer server(
      [](Request& request) {
        if (request.target() == "/busy") {
          std::this_thread::sleep_for(1s);
          return Reply(200, "busy");
        }
        // 256 KiB is above the 100000-byte body, so a complete read answers with just its size.
        BodyRead read = request.read_body(256 * 1024, 20s);
        return Reply(200, std::to_string(read.bytes.size()) + (read.complete ? "" : " incomplete"));
      },
      settings);
  LoopbackClient busy(server.port());
  busy.send("GET /busy HTTP/1.1\r\n\r\n");
  std::this_thread::sleep_for(100ms);  // the consumer is busy for a second
  // More than the look-ahead buffer holds, sent at once: most of it waits
  // for the consumer, far past the body's time limit.
  LoopbackClient client(server.port());
  client.send("POST /read HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'b'));
  auto reply = client.read_reply();
  ASSERT_TRUE(reply);
  // All 100000 bytes and no incomplete mark: waiting for the consumer was not charged to the body.
  EXPECT_EQ(testing::body_of(*reply), "100000");
  EXPECT_TRUE(busy.read_reply());
}

TEST(Server, ClosesAConnectionThatWaitsForARequestAfterTheIdleLimit) {
  ServerSettings settings = short_limits();
  // A long head limit, so only the 400 ms idle limit can close these connections.
  settings.head_time_limit = 5s;
  settings.idle_limit = 400ms;
  TestServer server(
      [](Request& request) {
        if (request.target() == "/slow") std::this_thread::sleep_for(1s);
        return Reply(200, std::string(request.target()));
      },
      settings);
  // Waiting for a request: one that never sent any, one idle after a reply.
  LoopbackClient silent(server.port());
  LoopbackClient kept(server.port());
  kept.send("GET /first HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(kept.read_reply());
  const auto start = std::chrono::steady_clock::now();
  // Not waiting: a request with the consumer, and a head on its way.
  LoopbackClient busy(server.port());
  busy.send("GET /slow HTTP/1.1\r\n\r\n");
  LoopbackClient partial(server.port());
  partial.send("GET /late HTTP/1.1\r\n");

  EXPECT_TRUE(silent.closed_by_peer(2s));
  EXPECT_TRUE(kept.closed_by_peer(2s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  // Both waiting connections close near the idle limit, between 300 ms and 1.5 s after start.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  auto slow = busy.read_reply();  // after a second, far past the idle limit
  ASSERT_TRUE(slow);
  EXPECT_EQ(testing::body_of(*slow), "/slow");
  // A head on its way is not waiting for a request, so the idle limit spares it.
  EXPECT_TRUE(partial.quiet_for(200ms));
  partial.send("\r\n");
  auto late = partial.read_reply();
  ASSERT_TRUE(late);
  EXPECT_EQ(testing::body_of(*late), "/late");
  // Once answered, each waits again, and the idle limit closes it.
  EXPECT_TRUE(busy.closed_by_peer(2s));
  EXPECT_TRUE(partial.closed_by_peer(2s));
}

TEST(Server, ClosesAClientThatTakesNoReplyBytesWithinTheSendLimit) {
  static constexpr std::size_t big = 8 * 1024 * 1024;
  TestServer server(
      [](Request& request) {
        return Reply(200, request.target() == "/big" ? std::string(big, 'x') : "small");
      },
      short_limits());
  LoopbackClient client(server.port());
  client.send("GET /big HTTP/1.1\r\nTE: identity\r\n\r\n");
  ASSERT_TRUE(server.wait_answered(1));
  std::this_thread::sleep_for(1s);  // well past the send limit, nothing read
  std::string all = client.read_all();
  // Some but not all of the 8 MiB came before the server gave up and closed.
  EXPECT_GT(all.size(), 0u);
  EXPECT_LT(all.size(), big);
  // The server goes on serving others.
  EXPECT_THAT(exchange(server.port(), "GET /small HTTP/1.1\r\n\r\n"),
              ::testing::StartsWith("HTTP/1.1 200"));
}

// Counts entries under /proc/self/task, one for each thread of this process.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

TEST(Server, HoldsManyIdleConnectionsWithoutAThreadEach) {
  constexpr std::size_t kIdle = 1000;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Each connection costs a descriptor here and one in the server, which runs in this process,
  // plus 64 spare: 2064 in all.
  const rlim_t needed = 2 * kIdle + 64;
  if (limit.rlim_cur < needed) {
    limit.rlim_cur = needed;
    if (limit.rlim_max < needed) limit.rlim_max = needed;  // as root
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0) << "descriptor limit below " << needed;
  }
  TestServer server;
  // Counted with the server running, so only growth from connections shows.
  const std::size_t threads = thread_count();
  std::vector<std::unique_ptr<LoopbackClient>> idle;
  while (idle.size() < kIdle) {
    // Batches below the listen backlog, each followed by a ping on a new
    // connection: it is answered while every earlier connection sits idle.
    for (int i = 0; i < 100; ++i) {
      idle.push_back(std::make_unique<LoopbackClient>(server.port()));
      ASSERT_TRUE(idle.back()->connected());
    }
    EXPECT_THAT(exchange(server.port(), "GET /ping HTTP/1.1\r\n\r\n"),
                ::testing::StartsWith("HTTP/1.1 200"));
  }
  // A thousand connections add no thread.
  EXPECT_EQ(thread_count(), threads);
  // Each is still served.
  for (std::size_t i = 0; i < kIdle; i += 97) {
    // Every 97th connection, eleven from 0 to 970, sends a request and gets a reply.
    idle[i]->send("GET /late HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(idle[i]->read_reply());
  }
}

TEST(ListenIpv4, BindsAnyFreePortAndReportsTakenOnes) {
  // Port 0 lets the OS pick a free port, which the result reports.
  auto first = listen_ipv4("127.0.0.1", 0, 16);
  ASSERT_TRUE(first) << first.error();
  EXPECT_NE(first->port, 0);
  auto second = listen_ipv4("127.0.0.1", first->port, 16);
  ASSERT_FALSE(second);
  // The port is still bound, so binding it again fails with an OS error number in the text.
  EXPECT_THAT(second.error(), HasSubstr("(os error 98)"));
  ::close(first->fd);
  // A host name and an out-of-range octet both fail.
  EXPECT_FALSE(listen_ipv4("localhost", 0, 16));
  EXPECT_FALSE(listen_ipv4("127.0.0.256", 0, 16));
}

}  // namespace
}  // namespace lumivex::http
