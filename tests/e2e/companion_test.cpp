// The lumivex-ingest harness over real loopback sockets: libcurl where a
// client's view is enough, raw bytes where the bytes are the point.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "product/version.h"
#include "support/fixture_required.h"
#include "support/http_client.h"
#include "support/ingest_process.h"
#include "support/raw_socket.h"
#include "support/temp_dir.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;

// The exact /ping reply body: the product name with the build's version string spliced in by
// adjacent string-literal concatenation, so the check follows whatever version the build defines.
constexpr const char* kPing =
    R"({"app":"lumivex-ingest","version":")" LUMIVEX_VERSION_LITERAL R"("})";
// The origin the tests expect the companion to accept; replies to a request from it carry the
// Access-Control fields.
constexpr const char* kAllowed = "https://app.lumivex.studio";

// One reply as parse_reply splits it: the status line, each field line in arrival order, the field
// names at the same indices as those lines, and everything after the blank line as the body.
struct RawReply {
  std::string status_line;
  std::vector<std::string> names;
  std::vector<std::string> lines;  // "Name: value"
  std::string body;
};

// Splits at the first CRLF CRLF; with no such separator the whole input is the head and the body
// stays empty. The head is cut at each CRLF: the first piece is the status line, each later
// non-empty piece a field line. For "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n{}" the result is status
// "HTTP/1.1 200 OK", names {"Server"}, lines {"Server: x"}, body "{}".
RawReply parse_reply(const std::string& bytes) {
  RawReply reply;
  auto end = bytes.find("\r\n\r\n");
  std::string head = bytes.substr(0, end);
  if (end != std::string::npos) reply.body = bytes.substr(end + 4);
  std::size_t pos = 0;
  bool first = true;
  // The `<=` lets an empty head still yield one empty status line; the loop always ends by the
  // break once no CRLF is left.
  while (pos <= head.size()) {
    auto eol = head.find("\r\n", pos);
    std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    if (first) {
      reply.status_line = line;
      first = false;
    } else if (!line.empty()) {
      reply.lines.push_back(line);
      // When a line has no colon, find gives npos and substr takes the whole line as the name.
      reply.names.push_back(line.substr(0, line.find(':')));
    }
    if (eol == std::string::npos) break;
    pos = eol + 2;
  }
  return reply;
}

// The names without the connection-management field, which the server may
// add on a closing connection.
std::vector<std::string> names_without_connection(const RawReply& reply) {
  std::vector<std::string> names;
  for (const auto& n : reply.names)
    if (n != "Connection") names.push_back(n);
  return names;
}

// A GET with a loopback Host, then any extra field lines (each must already end in CRLF), then
// Connection: close, so the server ends the connection after its reply and reading to close gets
// the whole reply.
std::string get_request(const std::string& target, const std::string& extra_fields = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_fields +
         "Connection: close\r\n\r\n";
}

// One ingest process and one volumes folder serve every test in the suite; SetUp only checks that
// the process started, so a failed start fails each test with the process's stderr.
class Companion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CARD/DCIM is made before the process starts; VolumesListsTheCard expects it listed as the
    // one volume.
    volumes_ = new TempDir("lumivex-volumes");
    ::mkdir((*volumes_ / "CARD").c_str(), 0755);
    ::mkdir((*volumes_ / "CARD/DCIM").c_str(), 0755);
    // Points the process at the temporary folder, after the directories exist.
    ingest_ = new IngestProcess({"--volumes-dir", volumes_->path()});
  }
  // The process is stopped before the folder it lists is removed.
  static void TearDownTestSuite() {
    delete ingest_;
    delete volumes_;
  }
  void SetUp() override { ASSERT_TRUE(ingest_->started()) << ingest_->stderr_text(); }

  // Sends the bytes on a fresh connection to the shared process and returns whatever came back.
  static std::string raw(const std::string& bytes) { return raw_exchange(ingest_->port(), bytes); }

  static TempDir* volumes_;
  static IngestProcess* ingest_;
};

TempDir* Companion::volumes_ = nullptr;
IngestProcess* Companion::ingest_ = nullptr;

// Stdout holds exactly one line, naming the port the harness reports as bound, and nothing went to
// stderr.
TEST_F(Companion, StartupLineNamesTheBoundPort) {
  EXPECT_EQ(ingest_->stdout_text(),
            "[Ingest] companion listening on 127.0.0.1:" + std::to_string(ingest_->port()) + "\n");
  EXPECT_EQ(ingest_->stderr_text(), "");
}

// Field names are compared in the order sent, with Connection dropped since whether it appears may
// vary; with the allowed Origin the three Access-Control fields come between Content-Type and
// Content-Length.
TEST_F(Companion, PingReplyFieldOrder) {
  RawReply plain = parse_reply(raw(get_request("/ping")));
  EXPECT_EQ(plain.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(names_without_connection(plain),
            (std::vector<std::string>{"Server", "Date", "Content-Type", "Content-Length"}));
  EXPECT_EQ(plain.lines[2], "Content-Type: application/json");
  EXPECT_EQ(plain.body, kPing);

  RawReply cors =
      parse_reply(raw(get_request("/ping", std::string("Origin: ") + kAllowed + "\r\n")));
  EXPECT_EQ(names_without_connection(cors),
            (std::vector<std::string>{"Server", "Date", "Content-Type",
                                      "Access-Control-Allow-Origin", "Access-Control-Allow-Headers",
                                      "Access-Control-Allow-Methods", "Content-Length"}));
  EXPECT_EQ(cors.lines[3], std::string("Access-Control-Allow-Origin: ") + kAllowed);
  EXPECT_EQ(cors.lines[4], "Access-Control-Allow-Headers: content-type");
  EXPECT_EQ(cors.lines[5], "Access-Control-Allow-Methods: GET, POST, OPTIONS");
  EXPECT_EQ(cors.body, kPing);
}

// A first, empty Origin field decides: the later one is ignored and the reply, still 200, has no
// Access-Control field. A foreign origin is then refused with 403 under every letter case of the
// field name, so the name is matched without regard to case.
TEST_F(Companion, OnlyTheFirstOriginFieldCounts) {
  RawReply first_empty =
      parse_reply(raw(get_request("/ping", "Origin: \r\nOrigin: https://localhost:5173\r\n")));
  EXPECT_EQ(first_empty.status_line, "HTTP/1.1 200 OK");
  for (const auto& name : first_empty.names)
    EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos);

  for (const char* field : {"ORIGIN", "oRIGIN", "Origin", "origin"}) {
    RawReply refused =
        parse_reply(raw(get_request("/ping", std::string(field) + ": https://evil.example\r\n")));
    EXPECT_EQ(refused.status_line, "HTTP/1.1 403 Forbidden") << field;
    EXPECT_EQ(refused.body, R"({"message":"origin not allowed"})");
  }
}

// OPTIONS gets 204 with no body on every target, including "*" and an unknown path. An Origin of
// localhost:3000 gets the CORS fields right after Content-Type, no Origin gets none, and the
// literal origin "null" is refused with 403 and no CORS fields.
TEST_F(Companion, OptionsOnAnyTarget) {
  for (const char* target : {"*", "/", "/nowhere"}) {
    std::string head = std::string("OPTIONS ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    RawReply allowed =
        parse_reply(raw(head + "Origin: http://localhost:3000\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(allowed.status_line, "HTTP/1.1 204 No Content") << target;
    EXPECT_EQ(allowed.body, "");
    auto names = names_without_connection(allowed);
    // Stops the case before names is indexed when fewer than six names came back.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(names[2], "Content-Type");
    EXPECT_EQ(allowed.lines[2], "Content-Type: application/json");
    EXPECT_EQ(names[3], "Access-Control-Allow-Origin");

    RawReply no_origin = parse_reply(raw(head + "Connection: close\r\n\r\n"));
    EXPECT_EQ(no_origin.status_line, "HTTP/1.1 204 No Content");
    for (const auto& name : no_origin.names)
      EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos);

    RawReply refused = parse_reply(raw(head + "Origin: null\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(refused.status_line, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(refused.body, R"({"message":"origin not allowed"})");
    for (const auto& name : refused.names)
      EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos);
  }
}

// Read to close on a raw connection: the HEAD reply has the GET reply's fields, Content-Type among
// them, but no body bytes follow the head.
TEST_F(Companion, HeadPingHasTheFieldsButNoBody) {
  RawConnection connection(ingest_->port());
  ASSERT_TRUE(
      connection.send("HEAD /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  RawReply reply = parse_reply(connection.read_until_close());
  EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.body, "");
  EXPECT_NE(std::find(reply.lines.begin(), reply.lines.end(), "Content-Type: application/json"),
            reply.lines.end());
}

// The /ping and /volumes routes match by path prefix and ignore the query, answering GET, POST and
// DELETE alike. A shorter prefix, another letter case, a doubled slash, GET on /upload and a
// lower-case method name each give 404 with the JSON not-found body.
TEST_F(Companion, RoutesByPrefixAndMethod) {
  struct Case {
    const char* method;
    const char* target;
    long status;
  };
  const Case cases[] = {
      {"GET", "/pingpong", 200}, {"POST", "/ping?x=1", 200}, {"DELETE", "/volumesX", 200},
      {"GET", "/", 404},         {"GET", "/pin", 404},       {"GET", "/Ping", 404},
      {"GET", "//ping", 404},    {"GET", "/upload", 404},    {"post", "/upload", 404},
  };
  for (const auto& c : cases) {
    HttpRequest request{
        .method = c.method, .url = ingest_->url(c.target), .headers = {}, .body = {}};
    // Gives the lower-case method the body an upload would carry, so its 404 rests on the method
    // name alone.
    if (std::string(c.method) == "post") request.body = R"({"path":"/x"})";
    HttpResult result = http_request(request);
    // A transport error fails the case at once, naming the method and target.
    ASSERT_EQ(result.error, "") << c.method << " " << c.target;
    EXPECT_EQ(result.status, c.status) << c.method << " " << c.target;
    if (c.status == 404) {
      EXPECT_EQ(result.body, R"({"message":"not found"})");
    }
  }
  // A target in absolute form is not a route.
  RawReply absolute = parse_reply(raw(get_request(ingest_->url("/ping"))));
  EXPECT_EQ(absolute.status_line, "HTTP/1.1 404 Not Found");
}

// The one card made in SetUpTestSuite is listed, its root being the DCIM folder under the volumes
// path.
TEST_F(Companion, VolumesListsTheCard) {
  HttpResult result = http_get(ingest_->url("/volumes"));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body,
            R"({"volumes":[{"name":"CARD","root":")" + volumes_->path() + R"(/CARD/DCIM"}]})");
  EXPECT_EQ(result.header("Content-Type"), "application/json");
}

// A Host naming another host, even with the right port, is refused with 403 on the loopback
// connection. Localhost by name is checked only when that request connected at all.
TEST_F(Companion, ForeignHostIsRefused) {
  HttpResult rebound = http_get(ingest_->url("/volumes"),
                                {"Host: rebound.example:" + std::to_string(ingest_->port())});
  EXPECT_EQ(rebound.status, 403);
  EXPECT_EQ(rebound.body, R"({"message":"host not allowed"})");
  HttpResult by_name = http_get("http://localhost:" + std::to_string(ingest_->port()) + "/ping");
  if (by_name.error.empty()) {
    EXPECT_EQ(by_name.status, 200);
  }
  // HTTP/1.0 without a Host field is served.
  RawReply no_host = parse_reply(raw("GET /ping HTTP/1.0\r\n\r\n"));
  // substr(8) drops the "HTTP/1.x" token, so the check holds whichever of the two versions the
  // reply names.
  EXPECT_EQ(no_host.status_line.substr(8), " 200 OK");
  EXPECT_EQ(no_host.body, kPing);
}

// A request line with HTTP/2.0 gets 505 and a plain-text body; only the first 12 characters of the
// status line are compared, leaving the reason phrase free.
TEST_F(Companion, UnsupportedVersionGets505) {
  RawReply reply = parse_reply(raw("GET /ping HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(reply.status_line.substr(0, 12), "HTTP/1.1 505");
  EXPECT_EQ(reply.body, "This server only supports HTTP versions 1.0 and 1.1");
}

// With Expect: 100-continue on /ping, the final 200 head arrives before any body byte is sent, and
// nothing read after it is an interim 100 reply.
TEST_F(Companion, ExpectContinueOnPingGetsNoInterimReply) {
  RawConnection connection(ingest_->port());
  ASSERT_TRUE(connection.send(
      "POST /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n"
      "Connection: close\r\n\r\n"));
  // Reads only up to the end of the reply head, so the check is made while the 4 announced body
  // bytes are still unsent.
  std::string bytes = connection.read_until("\r\n\r\n");
  EXPECT_EQ(bytes.substr(0, 15), "HTTP/1.1 200 OK") << bytes;
  // The 4 bytes promised by Content-Length, sent after the reply head came.
  connection.send("body");
  std::string rest = connection.read_until_close();
  EXPECT_EQ(rest.find("HTTP/1.1 100"), std::string::npos);

  // Any other expectation is refused by the server before the companion.
  RawReply other = parse_reply(raw(
      "POST /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: something\r\nContent-Length: 0\r\n\r\n"));
  // An expectation other than 100-continue gets 417.
  EXPECT_EQ(other.status_line.substr(0, 12), "HTTP/1.1 417");
}

// Two connections stay mid-request, one inside a field line and one 98 bytes short of its declared
// 100-byte body; a ping with a 2 s limit must still get its 200 meanwhile.
TEST_F(Companion, StalledClientDoesNotBlockPing) {
  RawConnection stalled(ingest_->port());
  ASSERT_TRUE(stalled.send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: "));
  RawConnection stalled_body(ingest_->port());
  ASSERT_TRUE(
      stalled_body.send("POST /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nab"));
  HttpResult result = http_request({.method = "GET",
                                    .url = ingest_->url("/ping"),
                                    .headers = {},
                                    .body = {},
                                    .timeout = std::chrono::seconds(2)});
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, kPing);
}

// Twenty connections each send a request and leave at once: even iterations call reset(), odd ones
// shutdown_send(). The ping afterwards shows the process is still serving.
TEST_F(Companion, ClientsThatLeaveEarlyDoNotStopTheService) {
  for (int i = 0; i < 20; ++i) {
    RawConnection gone(ingest_->port());
    gone.send(get_request("/volumes"));
    if (i % 2 == 0) {
      gone.reset();
    } else {
      gone.shutdown_send();
    }
  }
  HttpResult result = http_get(ingest_->url("/ping"));
  EXPECT_EQ(result.status, 200);
}

// An upload whose body trickles: the head and the start of the body at
// once, then one more byte each `period` until stopped (or the body is due
// whole), from a thread of its own. The connection is read after stop().
class TrickledUpload {
 public:
  // The head declares `length` bytes and `start` goes out with it. The thread then sends one space
  // per period, at most left - 1 times, so at least one declared byte is never sent and the body
  // never completes by itself: for "{" with length 200, left is 199 and at most 198 spaces follow.
  TrickledUpload(std::uint16_t port, const std::string& start, std::size_t length,
                 std::chrono::milliseconds period)
      : connection_(port) {
    sent_ = connection_.send(
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(length) + "\r\n\r\n" + start);
    // The thread sends on connection_ while the test thread goes on; the test thread reads from it
    // only after stop() has joined the thread.
    thread_ = std::thread([this, left = length - start.size(), period] {
      for (std::size_t i = 0; i + 1 < left; ++i) {
        // Waits in 20 ms slices, checking stop_ before each, so stop() waits at most about one
        // slice and not a whole period.
        for (auto waited = std::chrono::milliseconds(0); waited < period; waited += 20ms) {
          if (stop_) return;
          std::this_thread::sleep_for(20ms);
        }
        if (!connection_.send(" ")) return;  // closed by the server
      }
    });
  }
  // Joining here keeps the thread from outliving connection_, which is destroyed after the
  // destructor body.
  ~TrickledUpload() { stop(); }

  bool started() const { return sent_; }
  // A second call finds the thread no longer joinable and only sets the flag again.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The reply, after stop().
  RawReply reply() { return parse_reply(connection_.read_until_close()); }

 private:
  RawConnection connection_;
  bool sent_ = false;
  // Atomic because the sending thread reads it while the test thread sets it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A ping sent right after the trickled upload's head: the status and how
// long its answer took.
std::pair<long, std::chrono::steady_clock::duration> ping_behind(const IngestProcess& ingest) {
  const auto start = std::chrono::steady_clock::now();
  // The 15 s limit lies above the waits the callers expect, so a slow answer is measured rather
  // than cut off first.
  HttpResult result = http_request({.method = "GET",
                                    .url = ingest.url("/ping"),
                                    .headers = {},
                                    .body = {},
                                    .timeout = std::chrono::seconds(15)});
  return {result.status, std::chrono::steady_clock::now() - start};
}

// With a 4 s period, the ping waits behind the upload, which is handled first; a wait between 8
// and 11 s matches the upload being ended at its body time limit. By then its body is "{" and a
// few spaces, which is not valid JSON, hence the 400.
TEST_F(Companion, APingBehindATrickledUploadIsAnsweredWithinTheBodyTimeLimit) {
  // A byte every 4 s never runs into the 10 s pause limit.
  TrickledUpload upload(ingest_->port(), "{", 200, std::chrono::seconds(4));
  ASSERT_TRUE(upload.started());
  auto [status, took] = ping_behind(*ingest_);
  // Stopped before the reply is read, as TrickledUpload requires.
  upload.stop();
  EXPECT_EQ(status, 200);
  EXPECT_LT(took, std::chrono::seconds(11));
  EXPECT_GT(took, std::chrono::seconds(8));  // requests are handled one at a time
  RawReply reply = upload.reply();
  EXPECT_EQ(reply.status_line, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(reply.body, R"({"message":"invalid json"})");
}

// A process of its own with a 1000 ms body time limit. The body sent first is already a whole JSON
// value and the rest of the declared length trickles as spaces, so at the limit the server takes
// what came as the body, tries to open the missing file and answers 502 with the open error.
TEST(CompanionBodyTimeLimit, WhatArrivedByTheLimitIsTheBody) {
  TempDir volumes("lumivex-volumes");
  IngestProcess ingest({"--volumes-dir", volumes.path(), "--body-time-limit-ms", "1000"});
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  // A whole request body, then white space trickled behind it until the
  // limit: what came is one JSON value, so the upload goes on to the open.
  const std::string body = R"({"path":")" + volumes.path() +
                           R"(/missing.cr2","dropboxPath":"/x.cr2","accessToken":"t"})";
  // 100 more bytes are declared than sent at first; at one per 100 ms they would take some 10 s,
  // well past the 1 s limit.
  TrickledUpload upload(ingest.port(), body, body.size() + 100, std::chrono::milliseconds(100));
  ASSERT_TRUE(upload.started());
  auto [status, took] = ping_behind(ingest);
  upload.stop();
  EXPECT_EQ(status, 200);
  EXPECT_LT(took, std::chrono::seconds(3));
  RawReply reply = upload.reply();
  EXPECT_EQ(reply.status_line, "HTTP/1.1 502 Bad Gateway");
  // The message quotes the OS's text and number for ENOENT, built the same way here so the check
  // follows the platform's wording.
  EXPECT_EQ(reply.body, R"({"message":"open: )" + std::string(std::strerror(ENOENT)) +
                            " (os error " + std::to_string(ENOENT) + ")\"}");
}

// A listening socket on 127.0.0.1 at some free port.
struct HeldPort {
  // Binding port 0 lets the kernel pick a free loopback port, which getsockname reads back; the
  // socket keeps listening, so the port stays taken until destruction.
  HeldPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 1);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~HeldPort() { ::close(fd); }
  int fd;
  std::uint16_t port;
};

// The exact stderr line expected when the port is taken, quoting the OS's text and number for
// EADDRINUSE.
std::string bind_failure(std::uint16_t port) {
  return "[Ingest] couldn't bind 127.0.0.1:" + std::to_string(port) + ": " +
         std::strerror(EADDRINUSE) + " (os error " + std::to_string(EADDRINUSE) +
         ") (another Lumivex running?)\n";
}

// The held port makes the bind fail: the process exits by itself with status 1, the one failure
// line on stderr and nothing on stdout.
TEST(CompanionStartup, PortInUseGivesTheBindFailureLine) {
  HeldPort held;
  ExitedRun run = run_ingest_to_exit({"--port", std::to_string(held.port)});
  ASSERT_TRUE(run.exited_in_time);
  EXPECT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 1);
  EXPECT_EQ(run.stderr_text, bind_failure(held.port));
  EXPECT_EQ(run.stdout_text, "");
}

// A second process asked for the first one's port fails with the same line, and the first still
// answers ping afterwards.
TEST(CompanionStartup, SecondInstanceCannotBindAndTheFirstKeepsServing) {
  IngestProcess first;
  ASSERT_TRUE(first.started());
  ExitedRun second = run_ingest_to_exit({"--port", std::to_string(first.port())});
  EXPECT_EQ(second.stderr_text, bind_failure(first.port()));
  EXPECT_EQ(http_get(first.url("/ping")).body, kPing);
}

// With /dev/full given for stdout, writing the startup line fails with ENOSPC; the process must
// end by SIGABRT and name the failure on stderr. Without /dev/full the fixture is reported
// missing.
TEST(CompanionStartup, UnwritableStdoutIsAnUnrecoverableStop) {
  if (::access("/dev/full", W_OK) != 0) LUMIVEX_FIXTURE_MISSING() << "no /dev/full";
  ExitedRun run = run_ingest_to_exit({"--port", "0"}, std::chrono::seconds(10), "/dev/full");
  ASSERT_TRUE(run.exited_in_time);
  EXPECT_TRUE(WIFSIGNALED(run.wait_status));
  // WTERMSIG is only meaningful for a signalled status, hence the guard.
  if (WIFSIGNALED(run.wait_status)) {
    EXPECT_EQ(WTERMSIG(run.wait_status), SIGABRT);
  }
  EXPECT_NE(
      run.stderr_text.find("failed printing to stdout: " + std::string(std::strerror(ENOSPC)) +
                           " (os error " + std::to_string(ENOSPC) + ")"),
      std::string::npos)
      << run.stderr_text;
}

TEST(CompanionStartup, BadOptionsGiveUsageAndStatus2) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--port", "x"}, std::vector<std::string>{"--bogus"},
        std::vector<std::string>{"--dropbox-url", "http://a:1"}}) {
    ExitedRun run = run_ingest_to_exit(args);
    ASSERT_TRUE(run.exited_in_time);
    EXPECT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), 2) << args[0];
    EXPECT_NE(run.stderr_text.find("usage: lumivex-ingest"), std::string::npos);
  }
  ExitedRun help = run_ingest_to_exit({"--help"});
  EXPECT_EQ(WEXITSTATUS(help.wait_status), 0);
  EXPECT_NE(help.stdout_text.find("usage: lumivex-ingest"), std::string::npos);
}

}  // namespace
}  // namespace lumivex::test
