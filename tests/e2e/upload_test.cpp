// POST /upload through the lumivex-ingest harness against the fake Dropbox
// content API, over real loopback sockets.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "fake_dropbox.h"
#include "ingest/upload_fixture.h"
#include "support/http_client.h"
#include "support/ingest_process.h"

namespace lumivex::test {
namespace {

using ingest::UploadFiles;
using testing::FakeBehavior;
using testing::FakeDropbox;

// Every failure case searches replies and harness output for "Sentinel".
constexpr char kSentinel[] = "sl.Sentinel-Token-e2e-77";
// 8 MiB, the chunk size. A file above it goes through start, append and finish calls instead of
// one upload.
constexpr std::uint64_t kChunk = 8388608;

// Without the CA file the harness cannot verify the fake's certificate. The "untrusted server"
// case depends on that.
std::vector<std::string> harness_args(const FakeDropbox& fake, bool trust_fake = true) {
  std::vector<std::string> args = {"--dropbox-url", fake.base_url()};
  if (trust_fake) {
    args.push_back("--dropbox-ca");
    args.push_back(testing::test_certificates().ca_file);
  }
  return args;
}

std::string upload_body(const std::string& path, const std::string& token = kSentinel) {
  return nlohmann::json{
      {"path", path}, {"dropboxPath", "/Shoots/\xc3\xa9t\xc3\xa9.bin"}, {"accessToken", token}}
      .dump();
}

TEST(UploadE2E, SessionUploadThroughTheHarness) {
  UploadFiles files;
  // 2 * 8388608 + 12345 = 16789561 bytes: two full chunks and a 12345-byte tail.
  const std::string file = files.make("big.bin", 2 * kChunk + 12345);
  FakeDropbox fake;
  IngestProcess ingest(harness_args(fake));
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();

  auto reply = http_post(ingest.url("/upload"), upload_body(file),
                         {"Content-Type: application/json", "Origin: https://app.lumivex.studio"});
  ASSERT_TRUE(reply.error.empty()) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, fmt::format(R"({{"bytes":{},"ok":true}})", 2 * kChunk + 12345));
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  // The page's Origin is echoed back in the CORS header.
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "https://app.lumivex.studio");

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Chunk i covers bytes [ends[i-1], ends[i]), with the first starting at 0. Start sends [0,
  // 8388608), append sends [8388608, 16777216), finish sends the last 12345.
  const std::uint64_t ends[] = {kChunk, 2 * kChunk, 2 * kChunk + 12345};
  const char* paths[] = {"/2/files/upload_session/start", "/2/files/upload_session/append_v2",
                         "/2/files/upload_session/finish"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].target, paths[i]);
    EXPECT_EQ(requests[i].header("Authorization"), std::string("Bearer ") + kSentinel);
    EXPECT_EQ(requests[i].body_sha256,
              testing::sha256_hex(UploadFiles::contents(i == 0 ? 0 : ends[i - 1], ends[i])));
  }
  // The offset 16777216 is the two chunks sent before finish. The session_id is the one the fake
  // returned from start.
  EXPECT_EQ(
      requests[2].api_arg,
      R"({"commit":{"autorename":true,"mode":"add","mute":true,"path":"/Shoots/\u00e9t\u00e9.bin"},)"
      R"("cursor":{"offset":16777216,"session_id":"sess-1"}})");
  EXPECT_TRUE(fake.problems().empty());
}

TEST(UploadE2E, ExpectContinueIsAnsweredExactlyOnce) {
  UploadFiles files;
  const std::string file = files.make("small.bin", 100);
  FakeDropbox fake;
  IngestProcess ingest(harness_args(fake));
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();

  // With Expect: 100-continue, exactly one interim 100 must arrive before the final 200.
  auto asked = http_post(ingest.url("/upload"), upload_body(file), {"Expect: 100-continue"});
  ASSERT_TRUE(asked.error.empty()) << asked.error;
  EXPECT_EQ(asked.interim_statuses, std::vector<long>{100});
  EXPECT_EQ(asked.status, 200);
  EXPECT_EQ(asked.body, R"({"bytes":100,"ok":true})");

  // An empty Expect header sends no expectation, and no interim status may come back.
  auto plain = http_post(ingest.url("/upload"), upload_body(file), {"Expect:"});
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  EXPECT_TRUE(plain.interim_statuses.empty());
  EXPECT_EQ(plain.status, 200);
}

TEST(UploadE2E, RefusedBodies) {
  UploadFiles files;
  const std::string file = files.make("f.bin", 10);
  FakeDropbox fake;
  IngestProcess ingest(harness_args(fake));
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  struct Case {
    std::string body;
    long status;
    std::string reply;
  };
  // A 25-character length keeps the NUL plus the 24 characters after it. " \0 } ] xx" is 9
  // characters long. "[]" parses but is no object with the three fields. 70000 spaces are over the
  // body limit even though they are only white space.
  const Case cases[] = {
      {"", 400, R"({"message":"invalid json"})"},
      {"{} x", 400, R"({"message":"invalid json"})"},
      // A good body then a NUL byte: only white space may follow the value.
      {upload_body(file) + std::string("\0garbage that is not json", 25), 400,
       R"({"message":"invalid json"})"},
      {upload_body(file) + std::string(" \0 } ] xx", 9), 400, R"({"message":"invalid json"})"},
      {"[]", 400, R"({"message":"path, dropboxPath, accessToken required"})"},
      {std::string(70000, ' '), 413, R"({"message":"body too large"})"},
  };
  for (const auto& c : cases) {
    auto reply = http_post(ingest.url("/upload"), c.body);
    EXPECT_EQ(reply.status, c.status) << reply.error;
    EXPECT_EQ(reply.body, c.reply);
  }
  // Every refusal happens before any request reaches the fake.
  EXPECT_TRUE(fake.requests().empty());
}

// A start reply whose JSON value is followed by a NUL byte is no JSON text:
// the upload fails there and the session is not finished.
TEST(UploadE2E, StartReplyWithANulByteEndsTheUpload) {
  UploadFiles files;
  const std::string file = files.make("large.bin", kChunk + 1);
  FakeBehavior behavior;
  // The JSON value is 19 characters, so the NUL is the 20th and the parse error names column 20.
  // The length 24 keeps "junk" after it.
  behavior.start_reply = std::string("{\"session_id\":\"S1\"}\0junk", 24);
  FakeDropbox fake(behavior);
  IngestProcess ingest(harness_args(fake));
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  auto reply = http_post(ingest.url("/upload"), upload_body(file));
  EXPECT_EQ(reply.status, 502) << reply.error;
  EXPECT_EQ(reply.body,
            R"({"message":"Failed to read JSON: syntax error while parsing value - unexpected NUL )"
            R"(byte; expected end of input at line 1 column 20"})");
  const auto requests = fake.requests();
  // Only start was sent: no append or finish follows the bad reply.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path(), "/2/files/upload_session/start");
}

// Every failure path with a sentinel token: the token is in no reply and in
// nothing the harness writes.
TEST(UploadE2E, TokenAppearsNowhereButTheAuthorizationField) {
  UploadFiles files;
  const std::string small = files.make("small.bin", 10);
  const std::string large = files.make("large.bin", 2 * kChunk + 1);
  struct Case {
    std::string name;
    FakeBehavior behavior;
    std::string file;
    std::string token;
    bool trust_fake = true;
  };
  // Every case must fail with 502: a 401 at each of the four calls, a non-JSON start reply, six
  // redirects, an untrusted certificate, tokens with a line break or non-ASCII bytes, and a folder
  // as the file.
  std::vector<Case> cases;
  for (const char* step : {"/2/files/upload", "/2/files/upload_session/start",
                           "/2/files/upload_session/append_v2", "/2/files/upload_session/finish"}) {
    FakeBehavior b;
    b.fail_path = step;
    b.fail_status = 401;
    cases.push_back(
        {step, b, std::string_view(step) == "/2/files/upload" ? small : large, kSentinel});
  }
  FakeBehavior not_json;
  not_json.start_reply = "<html>";
  cases.push_back({"start reply", not_json, large, kSentinel});
  FakeBehavior redirects;
  redirects.redirects = 6;
  cases.push_back({"redirects", redirects, small, kSentinel});
  cases.push_back({"untrusted server", {}, small, kSentinel, false});
  cases.push_back({"token with a line break", {}, small, std::string(kSentinel) + "\nX: y"});
  cases.push_back({"token with non-ASCII", {}, large, std::string(kSentinel) + "\xc3\xa9"});
  cases.push_back({"folder", {}, files.dir().string(), kSentinel});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDropbox fake(c.behavior);
    IngestProcess ingest(harness_args(fake, c.trust_fake));
    ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
    auto reply = http_post(ingest.url("/upload"), upload_body(c.file, c.token));
    EXPECT_EQ(reply.status, 502) << reply.body;
    EXPECT_EQ(reply.body.find("Sentinel"), std::string::npos) << reply.body;
    // The harness is stopped before its standard output and error are searched.
    ingest.stop();
    EXPECT_EQ(ingest.stdout_text().find("Sentinel"), std::string::npos);
    EXPECT_EQ(ingest.stderr_text().find("Sentinel"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumivex::test
