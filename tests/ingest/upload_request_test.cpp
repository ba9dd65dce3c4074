/*
 * Drives handle_upload end to end. FakeRequest hands over an in-memory body, handle() wraps a body
 * and settings, and FakeDropbox (reached through settings_for) records the requests that get
 * through. Parse failures give 400 with one of two fixed messages, and an oversized body gives
 * 413. Open errors, folders, special files and upload failures give 502, and a successful upload
 * gives 200 with a byte count. After each path, open_fds_under checks that no descriptor into the
 * test folder stays open. The leak test checks that the access token shows up in no reply and
 * nothing printed to stdout or stderr.
 */
#include "ingest/upload_request.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_dropbox.h"
#include "ingest/build_settings.h"
#include "upload_fixture.h"

namespace lumivex::ingest {
namespace {

using testing::FakeBehavior;
using testing::FakeDropbox;

// Exact reply bodies expected for a body that is not one JSON value, and for a body that parses
// but lacks a usable path, dropboxPath or accessToken.
constexpr char kInvalidJson[] = R"({"message":"invalid json"})";
constexpr char kRequired[] = R"({"message":"path, dropboxPath, accessToken required"})";

// A request as the server layer hands it over, with the body in memory.
class FakeRequest : public http::Request {
 public:
  // complete=false models a connection that ended early; read_body still returns what it holds, so
  // the handler has to cope with a partial body.
  explicit FakeRequest(std::string body, bool complete = true)
      : body_(std::move(body)), complete_(complete) {}
  std::string_view method() const override { return "POST"; }
  std::string_view target() const override { return "/upload"; }
  const std::vector<http::HeaderField>& fields() const override { return fields_; }
  // Records each call's limit and timeout so tests can check what handle_upload passed. It returns
  // at most limit bytes and sets too_large when the stored body is longer. For example, a 10-byte
  // body read with limit 8 gives 8 bytes and too_large true.
  http::BodyRead read_body(std::size_t limit, std::chrono::milliseconds idle_timeout) override {
    ++reads;
    seen_limit = limit;
    seen_timeout = idle_timeout;
    http::BodyRead read;
    read.bytes = body_.substr(0, limit);
    read.too_large = body_.size() > limit;
    read.complete = complete_;
    return read;
  }

  int reads = 0;
  std::size_t seen_limit = 0;
  std::chrono::milliseconds seen_timeout{0};

 private:
  std::string body_;
  bool complete_;
  std::vector<http::HeaderField> fields_;
};

// Builds the body with nlohmann::json so that paths holding quotes or NUL bytes are escaped
// correctly. The default token contains "Sentinel", the word the leak test searches for.
std::string body_for(const std::string& path, const std::string& token = "sl.Sentinel-Token",
                     const std::string& dropbox_path = "/Cards/x.bin") {
  return nlohmann::json{{"path", path}, {"dropboxPath", dropbox_path}, {"accessToken", token}}
      .dump();
}

// Sends uploads to the fake's base URL and uses the test certificate authority file so HTTPS to
// the fake server can succeed.
DropboxSettings settings_for(const FakeDropbox& fake) {
  DropboxSettings settings;
  settings.api_base = fake.base_url();
  settings.ca_file = testing::test_certificates().ca_file;
  return settings;
}

// Calls made without settings appear only in cases the tests expect to fail before any upload
// starts.
HandlerResult handle(const std::string& body, const DropboxSettings& settings = {}) {
  FakeRequest request(body);
  return handle_upload(request, settings);
}

// nested(3) gives "[[[]]]". The tests show that 128 levels are refused as invalid JSON while 127
// parse. Wrapping the value in {"a":...} adds one level, so {"a":nested(127)} is refused and
// {"a":nested(126)} parses.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// Open descriptors of this process that name something under `folder`.
int open_fds_under(const std::filesystem::path& folder) {
  // Each /proc/self/fd entry is a symlink to what the descriptor names. Entries whose link cannot
  // be read are skipped, and rfind(prefix, 0) == 0 is a starts-with test.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().rfind(folder.string(), 0) == 0) ++count;
  }
  return count;
}

TEST(UploadRequest, RefusesBodiesThatAreNotOneJsonValue) {
  // Each case must fail as a single JSON value: empty or blank input, text or a second value after
  // the first, an unterminated object, raw non-ASCII bytes, single quotes, a trailing comma, a
  // lone surrogate escape, nesting one level too deep, or a NUL byte after or before the value.
  const std::string cases[] = {
      "",
      " \t\r\n ",
      R"({"path":"a"} x)",
      R"({"path":"a"}{})",
      R"({"path":"a")",
      "\xef\xbb\xbf{}",
      "{\"path\":\"\xff\"}",
      "{'path':'a'}",
      "[1,]",
      "\"\\ud800\"",
      nested(128),
      "{\"a\":" + nested(127) + "}",
      // A NUL byte is no white space: nothing may follow the value but white space.
      body_for("/no/such/file") + std::string("\0garbage that is not json", 25),
      body_for("/no/such/file") + std::string(" \0 } ] xx", 9),
      std::string("\0{}", 3),
  };
  for (const auto& body : cases) {
    // Nothing is opened: the file named does not matter.
    const auto result = handle(body);
    // Every such body gets the same 400 reply, whatever the failure, and the message names no
    // parser detail.
    EXPECT_EQ(result.status, 400) << body;
    EXPECT_EQ(result.body, kInvalidJson) << body;
  }
}

TEST(UploadRequest, RefusesBodiesWithoutTheThreeFields) {
  // These parse, but none yields three usable strings. The cases are non-objects, an empty object,
  // a missing field, an empty or non-string token, null or array values, and a duplicate key whose
  // last value is not a string. They also include the object wrapped in an array and nesting just
  // inside the depth limit. Whitespace around the value is accepted, so the second object fails
  // only for lacking accessToken.
  const std::string cases[] = {
      "null",
      "[]",
      "\"x\"",
      "42",
      "true",
      "{}",
      " \n{\"path\":\"/tmp/x\",\"dropboxPath\":\"/x\"} \n",
      R"({"path":"/tmp/x","dropboxPath":"/x","accessToken":""})",
      R"({"path":"/tmp/x","dropboxPath":"/x","accessToken":5})",
      R"({"path":null,"dropboxPath":"/x","accessToken":"t"})",
      R"({"path":"/tmp/x","dropboxPath":["/x"],"accessToken":"t"})",
      R"({"path":"/tmp/x","dropboxPath":"/x","accessToken":{"t":1}})",
      R"({"path":"/tmp/x","dropboxPath":"/x","accessToken":"t","accessToken":false})",
      R"([{"path":"/tmp/x","dropboxPath":"/x","accessToken":"t"}])",
      nested(127),
      "{\"a\":" + nested(126) + "}",
  };
  for (const auto& body : cases) {
    const auto result = handle(body);
    EXPECT_EQ(result.status, 400) << body;
    EXPECT_EQ(result.body, kRequired) << body;
  }
}

TEST(UploadRequest, ReadsTheBodyWithItsLimits) {
  FakeRequest request("{}");
  handle_upload(request, {});
  // The body is read exactly once, with UPLOAD_BODY_LIMIT and UPLOAD_BODY_IDLE_TIMEOUT passed
  // straight through.
  EXPECT_EQ(request.reads, 1);
  EXPECT_EQ(request.seen_limit, UPLOAD_BODY_LIMIT);
  EXPECT_EQ(request.seen_timeout, UPLOAD_BODY_IDLE_TIMEOUT);
}

TEST(UploadRequest, BodyLongerThanTheLimitIsRefused) {
  // A body of exactly UPLOAD_BODY_LIMIT bytes (limit minus 2 spaces, then "{}") still parses and
  // fails only on fields. One byte more sets too_large in FakeRequest and the handler answers 413.
  const std::string fits = std::string(UPLOAD_BODY_LIMIT - 2, ' ') + "{}";
  EXPECT_EQ(handle(fits).body, kRequired);
  const auto refused = handle(std::string(UPLOAD_BODY_LIMIT - 1, ' ') + "{}");
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, R"({"message":"body too large"})");
}

TEST(UploadRequest, BodyCutShortIsTakenAsItArrived) {
  // An incomplete read gets no error of its own: the truncated text is parsed as it came and fails
  // as invalid JSON.
  FakeRequest request(R"({"path":"/tmp/x","dropb)", /*complete=*/false);
  const auto result = handle_upload(request, {});
  EXPECT_EQ(result.status, 400);
  EXPECT_EQ(result.body, kInvalidJson);
}

TEST(UploadRequest, OpenFailures) {
  const auto missing = handle(body_for("/nonexistent/lumivex/file.cr3"));
  EXPECT_EQ(missing.status, 502);
  // Open failures are 502 with an "open: " prefix followed by the OS error text and number.
  EXPECT_EQ(missing.body, R"j({"message":"open: No such file or directory (os error 2)"})j");

  // The path carries an embedded NUL, which the JSON encoder writes as an escape. It must be
  // reported as such rather than cut short at the NUL and opened as "/tmp/a".
  const auto nul = handle(body_for(std::string("/tmp/a\0b", 8)));
  EXPECT_EQ(nul.status, 502);
  EXPECT_EQ(nul.body, R"({"message":"open: file name contained an unexpected NUL byte"})");
}

// Opening a folder succeeds and the error appears only at the first read, so the message lacks the
// "open: " prefix. The fake sees no connection because reading fails before any request.
TEST(UploadRequest, FolderFailsAtTheFirstReadWithoutPrefix) {
  UploadFiles files;
  FakeDropbox fake;
  const auto result = handle(body_for(files.dir().string()), settings_for(fake));
  EXPECT_EQ(result.status, 502);
  EXPECT_EQ(result.body, R"j({"message":"Is a directory (os error 21)"})j");
  EXPECT_EQ(fake.connections(), 0);
}

// Files that are neither regular files nor folders are refused at once,
// before anything goes to Dropbox; a pipe without a writer does not block.
TEST(UploadRequest, SpecialFilesAreRefusedWithoutWaiting) {
  UploadFiles files;
  FakeDropbox fake;
  struct Case {
    std::string path;
    std::string message;
  };
  // The named pipe from make_fifo has no writer, so a blocking open would hang. The test finishes
  // only if the handler checks the file type without waiting. Each message names the kind of file
  // found.
  const Case cases[] = {
      {files.make_fifo("pipe"), "open: not a regular file but a named pipe"},
      {"/dev/null", "open: not a regular file but a character device"},
      {"/dev/zero", "open: not a regular file but a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = handle(body_for(c.path), settings_for(fake));
    EXPECT_EQ(result.status, 502);
    EXPECT_EQ(result.body, nlohmann::json({{"message", c.message}}).dump());
  }
  EXPECT_EQ(fake.connections(), 0);
  // Refused special files must leave no descriptor under the test folder open.
  EXPECT_EQ(open_fds_under(files.dir()), 0);
}

TEST(UploadRequest, EmptyFileIsOneEmptyUpload) {
  UploadFiles files;
  FakeDropbox fake;
  // A zero-byte file still makes one request to the single-upload endpoint with an empty body,
  // rather than making no request.
  const auto result = handle(body_for(files.make("empty", 0)), settings_for(fake));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, R"({"bytes":0,"ok":true})");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path(), "/2/files/upload");
  EXPECT_EQ(requests[0].body_length, 0u);
}

TEST(UploadRequest, LastDuplicateKeyWinsAndExtraKeysAreIgnored) {
  UploadFiles files;
  FakeDropbox fake;
  const std::string file = files.make("f.bin", 1234);
  // path and dropboxPath each appear twice; the later values (the real file and the non-ASCII
  // destination) are used. The unknown key "extra", with its nested content, is skipped.
  const std::string body =
      fmt::format(R"({{"path":"/nonexistent","dropboxPath":"/a","extra":[1,{{}}],"path":"{}",)"
                  R"("accessToken":"t","dropboxPath":"/b/\u00e9.bin"}})",
                  file);
  const auto result = handle(body, settings_for(fake));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, R"({"bytes":1234,"ok":true})");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The argument the fake records carries the destination with its non-ASCII character escaped,
  // together with autorename, mode add and mute.
  EXPECT_EQ(requests[0].api_arg,
            R"({"autorename":true,"mode":"add","mute":true,"path":"/b/\u00e9.bin"})");
}

TEST(UploadRequest, UploadFailureIsA502WithTheUploadersText) {
  UploadFiles files;
  FakeBehavior behavior;
  behavior.fail_path = "/2/files/upload_session/finish";
  behavior.fail_status = 409;
  FakeDropbox fake(behavior);
  const auto result =
      handle(body_for(files.make("f.bin", UPLOAD_CHUNK_SIZE + 1)), settings_for(fake));
  EXPECT_EQ(result.status, 502);
  EXPECT_EQ(result.body,
            fmt::format(R"({{"message":"session finish: {}/2/files/upload_session/finish: )"
                        R"(status code 409"}})",
                        fake.base_url()));
}

TEST(UploadRequest, ClosesTheFileOnEveryPath) {
  UploadFiles files;
  const std::string small = files.make("small", 10);
  const std::string large = files.make("large", UPLOAD_CHUNK_SIZE + 1);
  FakeBehavior failing;
  failing.fail_path = "/2/files/upload_session/start";
  failing.fail_status = 500;
  FakeDropbox good;
  FakeDropbox bad(failing);
  // Three outcomes: a small successful upload, a large upload failing at session start, and a
  // folder failing at its first read. After all three, no descriptor under the folder remains
  // open.
  EXPECT_EQ(handle(body_for(small), settings_for(good)).status, 200);
  EXPECT_EQ(handle(body_for(large), settings_for(bad)).status, 502);
  EXPECT_EQ(handle(body_for(files.dir().string()), settings_for(good)).status, 502);
  EXPECT_EQ(open_fds_under(files.dir()), 0);
}

// The token may go into the Authorization field only: not into a reply,
// a message or any output, whichever way the upload fails.
TEST(UploadRequest, TokenAppearsInNoReplyOnAnyFailure) {
  // Every reply, stdout and stderr are searched for "Sentinel", which appears in the token in each
  // case.
  const std::string sentinel = "sl.Sentinel-Token-0xC0FFEE";
  UploadFiles files;
  const std::string small = files.make("small", 10);
  const std::string large = files.make("large", 2 * UPLOAD_CHUNK_SIZE + 5);
  const std::string shrinking = files.make("shrinking", 2 * UPLOAD_CHUNK_SIZE + 5);

  struct Case {
    std::string name;
    FakeBehavior behavior;
    std::string path;
    std::string token;
  };
  std::vector<Case> cases;
  // Four failing steps times four statuses give 16 cases. The single-upload step uses the small
  // file; the session steps use the 2-chunk-plus-5-byte file, so start, append_v2 and finish are
  // all reached.
  for (const char* step : {"/2/files/upload", "/2/files/upload_session/start",
                           "/2/files/upload_session/append_v2", "/2/files/upload_session/finish"}) {
    for (int status : {400, 401, 409, 500}) {
      FakeBehavior b;
      b.fail_path = step;
      b.fail_status = status;
      cases.push_back({fmt::format("{} {}", step, status), b,
                       std::string_view(step) == "/2/files/upload" ? small : large, sentinel});
    }
  }
  {
    // Further failures include a start reply that is not JSON, six redirects, and a redirect to
    // plain http. In the last case the fake's on_request hook truncates the file to 100 bytes,
    // leaving fewer bytes than the upload expects.
    FakeBehavior b;
    b.start_reply = "not json";
    cases.push_back({"start reply", b, large, sentinel});
    FakeBehavior r;
    r.redirects = 6;
    cases.push_back({"redirects", r, large, sentinel});
    FakeBehavior to_http;
    to_http.redirects = 1;
    to_http.redirect_location = "http://127.0.0.1:9/";
    cases.push_back({"bad redirect", to_http, small, sentinel});
    FakeBehavior shrink;
    shrink.on_request = [&](const auto&) { ::truncate(shrinking.c_str(), 100); };
    cases.push_back({"shrink", shrink, shrinking, sentinel});
  }
  // Tokens with non-ASCII bytes, or with a line break followed by header-like text, must make the
  // upload fail without the token being echoed.
  cases.push_back({"token with non-ASCII", {}, small, sentinel + "\xc3\xa9"});
  cases.push_back({"token with a line break", {}, large, sentinel + "\r\nX-Other: 1"});
  // The missing file's path itself contains the sentinel, so the reply must not repeat the path.
  cases.push_back({"missing file", {}, "/nonexistent/" + sentinel, sentinel});
  cases.push_back({"folder", {}, files.dir().string(), sentinel});

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDropbox fake(c.behavior);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto result = handle(body_for(c.path, c.token), settings_for(fake));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(result.status, 200) << result.body;
    // The missing file's own name may hold anything; its text is the OS's.
    EXPECT_EQ(result.body.find("Sentinel"), std::string::npos) << result.body;
    EXPECT_EQ(out.find("Sentinel"), std::string::npos) << out;
    EXPECT_EQ(err.find("Sentinel"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace lumivex::ingest
