/*
 * Runs upload_to_dropbox against FakeDropbox and checks each HTTP call it makes. A file of at most
 * one chunk goes in one upload call. A larger file opens a session with the first chunk, appends
 * whole chunks, and finishes with the rest plus the commit argument. Errors name the failing step
 * and URL and never the token, and a failure stops the sequence. The helpers build the expected
 * calls, and expect_calls compares them field by field with what the fake recorded.
 */
#include "ingest/dropbox_uploader.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_dropbox.h"
#include "ingest/build_settings.h"
#include "upload_fixture.h"

namespace lumivex::ingest {
namespace {

using testing::FakeBehavior;
using testing::FakeDropbox;
using testing::RecordedRequest;

// The finish argument in StartReplyWithoutSessionIdSendsAnEmptyOne spells this value out as
// 8388608, so the size cases below assume chunks of that size.
constexpr std::uint64_t kChunk = UPLOAD_CHUNK_SIZE;
// Contains "Sentinel", so tests can check that no error text leaks the token.
constexpr char kToken[] = "sl.TOKEN-Sentinel-42";
constexpr char kPath[] = "/Cards/A001/IMG_0001.CR3";
// Expected commit argument: keys in sorted order, with the path as given.
constexpr char kCommit[] =
    R"({"autorename":true,"mode":"add","mute":true,"path":"/Cards/A001/IMG_0001.CR3"})";

// Points the uploader at the fake and trusts only the test authority's PEM, which vouches for the
// fake's certificate.
DropboxTarget target_of(const FakeDropbox& fake) {
  DropboxTarget target;
  target.api_base = fake.base_url();
  target.root_authorities = testing::test_certificates().ca_pem;
  return target;
}

class Opened {
 public:
  // Closes the descriptor when it goes out of scope. A failed open leaves -1, which is passed
  // along and never closed.
  explicit Opened(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Opened() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens file, uploads its descriptor to dropbox_path with token, and closes it on return.
tl::expected<std::uint64_t, std::string> upload(const std::string& file, const FakeDropbox& fake,
                                                std::string_view dropbox_path = kPath,
                                                std::string_view token = kToken) {
  Opened opened(file);
  return upload_to_dropbox(opened.fd(), dropbox_path, token, target_of(fake));
}

// One expected call: path, argument text, body range of the file.
struct Call {
  std::string_view path;
  std::string argument;
  // from and to are byte offsets into the file, and the body is the half-open range [from, to).
  std::uint64_t from;
  std::uint64_t to;
};

// Cursor text at offset. sess-1 is the id the session start reply is expected to return. Doubled
// braces are literal braces in fmt.
std::string cursor(std::uint64_t offset) {
  return fmt::format(R"({{"offset":{},"session_id":"sess-1"}})", offset);
}
Call single(std::uint64_t size) { return {kUploadPath, kCommit, 0, size}; }
// The start argument is compared as exact text, including the space after the colon that the other
// arguments lack.
Call start() { return {kSessionStartPath, R"({"close": false})", 0, kChunk}; }
Call append(std::uint64_t offset) {
  return {kSessionAppendPath, fmt::format(R"({{"cursor":{}}})", cursor(offset)), offset,
          offset + kChunk};
}
// The finish call carries the commit and the cursor at offset, with keys sorted, and sends bytes
// offset to end.
Call finish(std::uint64_t offset, std::uint64_t end) {
  return {kSessionFinishPath,
          fmt::format(R"({{"commit":{},"cursor":{}}})", kCommit, cursor(offset)), offset, end};
}

void expect_calls(const std::vector<RecordedRequest>& requests, const std::vector<Call>& calls) {
  ASSERT_EQ(requests.size(), calls.size());
  // Header fields must appear in exactly this order, with accept-encoding in lower case.
  const std::vector<std::string> order = {
      "Host",         "User-Agent",      "Accept",        "Authorization", "Dropbox-API-Arg",
      "Content-Type", "accept-encoding", "Content-Length"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto& r = requests[i];
    const auto& c = calls[i];
    SCOPED_TRACE(fmt::format("call {} to {}", i, c.path));
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, c.path);
    EXPECT_EQ(r.version, "HTTP/1.1");
    std::vector<std::string> names;
    for (const auto& line : r.header_lines) names.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(names, order);
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(r.api_arg, c.argument);
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.to - c.from));
    // The body is checked by length and SHA-256 against what UploadFiles::contents gives for the
    // same range, so each call must send exactly its own slice of the file.
    EXPECT_EQ(r.body_length, c.to - c.from);
    EXPECT_EQ(r.body_sha256, testing::sha256_hex(UploadFiles::contents(c.from, c.to)));
  }
}

struct SizeCase {
  std::uint64_t size;
  std::vector<Call> calls;
};

class CallTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CallTable, MakesTheCallsOfItsSize) {
  const SizeCase& c = GetParam();
  UploadFiles files;
  FakeDropbox fake;
  auto result = upload(files.make("f.bin", c.size), fake);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, c.size);
  expect_calls(fake.requests(), c.calls);
  EXPECT_TRUE(fake.problems().empty());
}

// With 8388608-byte chunks, 0, 1 and 8388608 bytes each go in one upload call. 8388609 and
// 16777216 bytes need start plus finish with no append, since finish carries the last chunk even
// when it is full. 20971520 bytes go as start 0 to 8388608, append 8388608 to 16777216, then
// finish 16777216 to 20971520. Each case is named for its size, such as bytes_20971520.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CallTable,
    ::testing::Values(SizeCase{0, {single(0)}}, SizeCase{1, {single(1)}},
                      SizeCase{kChunk, {single(kChunk)}},
                      SizeCase{kChunk + 1, {start(), finish(kChunk, kChunk + 1)}},
                      SizeCase{2 * kChunk, {start(), finish(kChunk, 2 * kChunk)}},
                      SizeCase{20971520, {start(), append(kChunk), finish(2 * kChunk, 20971520)}}),
    [](const auto& info) { return fmt::format("bytes_{}", info.param.size); });

TEST(DropboxUploader, FileThatShrinksFailsWithoutFurtherCalls) {
  UploadFiles files;
  const std::string file = files.make("f.bin", 20971520);
  FakeBehavior behavior;
  // Each request cuts the file to 10485760 bytes, so after the start call the next read hits end
  // of file early. The upload fails with the total read and makes no further call.
  behavior.on_request = [&](const RecordedRequest&) { ::truncate(file.c_str(), 10485760); };
  FakeDropbox fake(behavior);
  auto result = upload(file, fake);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "file shrank during upload: read 10485760 of 20971520 bytes");
  expect_calls(fake.requests(), {start()});
}

TEST(DropboxUploader, FileThatGrowsSendsTheLastChunkWhole) {
  UploadFiles files;
  const std::string file = files.make("f.bin", 20971520);
  FakeBehavior behavior;
  behavior.on_request = [&](const RecordedRequest& r) {
    // When the start call arrives the file grows from 20971520 to 26214400 bytes. The expected
    // calls are still three, with finish sending a full chunk from 16777216 to 25165824, and the
    // result stays the original 20971520.
    if (r.path() == kSessionStartPath) UploadFiles::append(file, 20971520, 26214400);
  };
  FakeDropbox fake(behavior);
  auto result = upload(file, fake);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 20971520u);
  expect_calls(fake.requests(), {start(), append(kChunk), finish(2 * kChunk, 3 * kChunk)});
}

TEST(DropboxUploader, DropboxPathIsEscapedIntoPrintableAscii) {
  UploadFiles files;
  FakeDropbox fake;
  auto result =
      upload(files.make("f.bin", 5), fake, "/Caf\xc3\xa9/\"q\"\\b\\ \xf0\x9f\x93\xb7\x7f.cr3");
  ASSERT_TRUE(result) << result.error();
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(
      requests[0].api_arg,
      R"({"autorename":true,"mode":"add","mute":true,"path":"/Caf\u00e9/\"q\"\\b\\ \ud83d\udcf7\u007f.cr3"})");
}

TEST(DropboxUploader, FailedCallsCarryTheirStepPrefix) {
  struct Case {
    std::uint64_t size;
    std::string_view fail_path;
    std::string prefix;
  };
  // Each step in turn is made to fail with 409. The error is the step prefix, then the URL, then
  // the status text. 20971520 bytes are needed to reach the append step.
  const Case cases[] = {
      {10, kUploadPath, "upload: "},
      {kChunk + 1, kSessionStartPath, "session start: "},
      {20971520, kSessionAppendPath, "session append: "},
      {kChunk + 1, kSessionFinishPath, "session finish: "},
  };
  UploadFiles files;
  for (const auto& c : cases) {
    FakeBehavior behavior;
    behavior.fail_path = std::string(c.fail_path);
    behavior.fail_status = 409;
    FakeDropbox fake(behavior);
    auto result = upload(files.make("f.bin", c.size), fake);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              fmt::format("{}{}{}: status code 409", c.prefix, fake.base_url(), c.fail_path));
    EXPECT_EQ(fake.requests().back().path(), c.fail_path);  // nothing after the failure
  }
}

TEST(DropboxUploader, StartReplyWithoutSessionIdSendsAnEmptyOne) {
  UploadFiles files;
  FakeBehavior behavior;
  // session_id is a number here, not a string, so the finish cursor carries an empty id instead of
  // failing the upload at that point.
  behavior.start_reply = R"({"session":"x","session_id":7})";
  FakeDropbox fake(behavior);
  upload(files.make("f.bin", kChunk + 1), fake);  // the fake refuses the unknown session
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(
      requests[1].api_arg,
      fmt::format(R"({{"commit":{},"cursor":{{"offset":8388608,"session_id":""}}}})", kCommit));
}

TEST(DropboxUploader, GzipStartReplyIsDecoded) {
  UploadFiles files;
  FakeBehavior behavior;
  behavior.start_reply = R"({"session_id":"sess-1"})";
  // The fake compresses the start reply, so the upload succeeds only if that reply is decoded
  // before the session id is read.
  behavior.gzip_start_reply = true;
  FakeDropbox fake(behavior);
  auto result = upload(files.make("f.bin", kChunk + 1), fake);
  ASSERT_TRUE(result) << result.error();
  expect_calls(fake.requests(), {start(), finish(kChunk, kChunk + 1)});
}

TEST(DropboxUploader, StartReplyThatIsNotJson) {
  struct Case {
    std::string reply;
    std::string message;
  };
  // Each reply must fail with the JSON parser's own message, including trailing text after a
  // complete value and a NUL byte inside or after it. Only the start call is made.
  const Case cases[] = {
      {"not json",
       "Failed to read JSON: syntax error while parsing value - invalid literal; last read: 'no'"
       " at line 1 column 2"},
      {"{\"session_id\":\"a\"}\n  x",
       "Failed to read JSON: syntax error while parsing value - invalid literal; last read: "
       "'\"a\"}<U+000A>  x'; expected end of input at line 2 column 3"},
      {"",
       "Failed to read JSON: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal at line 1 column 0"},
      // A NUL byte ends neither the text nor the value.
      {std::string("{\"session_id\":\"S1\"}\0junk", 24),
       "Failed to read JSON: syntax error while parsing value - unexpected NUL byte; expected "
       "end of input at line 1 column 20"},
      {std::string("{\"session_id\":\0\"S1\"}", 20),
       "Failed to read JSON: syntax error while parsing value - unexpected NUL byte; expected "
       "'[', '{', or a literal at line 1 column 15"},
      {std::string("{\"session_id\":\"S\0\"}", 19),
       "Failed to read JSON: syntax error while parsing value - invalid string: control "
       "character U+0000 (NUL) must be escaped to \\u0000; last read: '\"S<U+0000>' at line 1 "
       "column 17"},
  };
  UploadFiles files;
  for (const auto& c : cases) {
    FakeBehavior behavior;
    behavior.start_reply = c.reply;
    FakeDropbox fake(behavior);
    auto result = upload(files.make("f.bin", kChunk + 1), fake);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Failed to read JSON: ", 0), 0u) << result.error();
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(fake.requests().size(), 1u);
  }
}

TEST(DropboxUploader, StartReplyBodyTimeOutIsTheClientsText) {
  UploadFiles files;
  FakeBehavior behavior;
  behavior.stall = testing::Stall::in_start_body;
  FakeDropbox fake(behavior);
  Opened opened(files.make("f.bin", kChunk + 1));
  DropboxTarget target = target_of(fake);
  // Half a second lets the stalled reply time out quickly.
  target.limits.read = std::chrono::milliseconds(500);
  auto result = upload_to_dropbox(opened.fd(), kPath, kToken, target);
  ASSERT_FALSE(result);
  // A timeout while reading the start reply body carries no step prefix, unlike the finish timeout
  // below, and the token never appears.
  EXPECT_EQ(result.error().rfind(fake.base_url() + std::string(kSessionStartPath) +
                                     ": Network Error: Timeout was reached",
                                 0),
            0u)
      << result.error();
  EXPECT_EQ(result.error().find("Sentinel"), std::string::npos);
}

TEST(DropboxUploader, CallThatTimesOutCarriesItsStepPrefix) {
  UploadFiles files;
  FakeBehavior behavior;
  behavior.stall = testing::Stall::before_reply;
  behavior.stall_path = std::string(kSessionFinishPath);
  FakeDropbox fake(behavior);
  Opened opened(files.make("f.bin", kChunk + 1));
  DropboxTarget target = target_of(fake);
  target.limits.read = std::chrono::milliseconds(500);
  auto result = upload_to_dropbox(opened.fd(), kPath, kToken, target);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("session finish: " + fake.base_url() +
                                     std::string(kSessionFinishPath) + ": Network Error: ",
                                 0),
            0u)
      << result.error();
  EXPECT_EQ(result.error().find("Sentinel"), std::string::npos);
}

TEST(DropboxUploader, TokensThatCannotBeSentFailBeforeAnyCall) {
  // A non-ASCII byte, a line break that would add another field, and a lone carriage return each
  // make the Authorization field unsendable.
  const std::string tokens[] = {"sl.Sentinel\xc3\xa9", "sl.Sentinel\nX-Other: 1", "sl.Sentinel\r"};
  UploadFiles files;
  // Both the single upload and the session start path must refuse before connecting. The error
  // names the Authorization field without quoting the token.
  for (std::uint64_t size : {std::uint64_t{3}, kChunk + 1}) {
    const std::string file = files.make("f.bin", size);
    for (const auto& token : tokens) {
      FakeDropbox fake;
      auto result = upload(file, fake, kPath, token);
      ASSERT_FALSE(result);
      const std::string step = size == 3 ? "upload: " : "session start: ";
      const std::string path(size == 3 ? kUploadPath : kSessionStartPath);
      EXPECT_EQ(result.error().rfind(step + fake.base_url() + path + ": Bad Header: ", 0), 0u)
          << result.error();
      EXPECT_NE(result.error().find("Authorization"), std::string::npos);
      EXPECT_EQ(result.error().find("Sentinel"), std::string::npos);
      EXPECT_EQ(fake.connections(), 0);
    }
  }
}

TEST(DropboxUploader, TooManyRedirects) {
  UploadFiles files;
  FakeBehavior behavior;
  // At six redirects the client gives up with Too Many Redirects.
  behavior.redirects = 6;
  FakeDropbox fake(behavior);
  auto result = upload(files.make("f.bin", 3), fake);
  ASSERT_FALSE(result);
  EXPECT_EQ(
      result.error().rfind("upload: " + fake.base_url() + "/2/files/upload: Too Many Redirects", 0),
      0u)
      << result.error();
}

TEST(DropboxUploader, FileErrorsHaveNoPrefix) {
  FakeDropbox fake;
  // File errors carry the operating system's text and errno with no step prefix, and no connection
  // is made.
  auto bad_fd = upload_to_dropbox(-1, kPath, kToken, target_of(fake));
  ASSERT_FALSE(bad_fd);
  EXPECT_EQ(bad_fd.error(), "Bad file descriptor (os error 9)");

  UploadFiles files;
  Opened folder(files.dir().string());
  auto is_dir = upload_to_dropbox(folder.fd(), kPath, kToken, target_of(fake));
  ASSERT_FALSE(is_dir);
  EXPECT_EQ(is_dir.error(), "Is a directory (os error 21)");
  EXPECT_EQ(fake.connections(), 0);
}

TEST(DropboxUploader, UsesTheSettingsRootAuthorities) {
  UploadFiles files;
  FakeDropbox fake;
  DropboxSettings settings;
  settings.api_base = fake.base_url();
  Opened first(files.make("f.bin", 3));
  // The built-in public roots do not vouch for the fake.
  auto refused = upload_to_dropbox(first.fd(), kPath, kToken, settings);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().rfind("upload: " + fake.base_url() + "/2/files/upload: Connection Failed", 0),
      0u)
      << refused.error();

  // With ca_file pointing at the test authority, the same kind of upload goes through.
  settings.ca_file = testing::test_certificates().ca_file;
  Opened second(files.make("g.bin", 3));
  auto sent = upload_to_dropbox(second.fd(), kPath, kToken, settings);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(*sent, 3u);

  settings.ca_file = "/nonexistent/ca.pem";
  Opened third(files.make("h.bin", 3));
  auto missing = upload_to_dropbox(third.fd(), kPath, kToken, settings);
  ASSERT_FALSE(missing);
  // The error matches read_root_authorities for the same path.
  EXPECT_EQ(missing.error(), "/nonexistent/ca.pem: No such file or directory (os error 2)");
}

TEST(ReadChunk, FillsUntilFullOrEnd) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "abcdefg", 7), 7);
  std::vector<char> buffer(4);
  // read_chunk keeps reading until the buffer is full or the input ends. First, four of the seven
  // bytes fill it with at_end false. After the writer closes, the last three come back with at_end
  // set.
  auto full = read_chunk(pipe_fds[0], buffer);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->filled, 4u);
  EXPECT_FALSE(full->at_end);
  ::close(pipe_fds[1]);
  auto rest = read_chunk(pipe_fds[0], buffer);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->filled, 3u);
  EXPECT_TRUE(rest->at_end);
  EXPECT_EQ(std::string(buffer.data(), 3), "efg");
  ::close(pipe_fds[0]);

  auto failed = read_chunk(-1, buffer);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Bad file descriptor (os error 9)");
}

TEST(SessionFinishError, PrefixesFailuresOnly) {
  auto failed = session_finish_error(tl::make_unexpected(std::string("x: status code 409")));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "session finish: x: status code 409");
  https::Response reply;
  reply.status = 200;
  // A successful response passes through unchanged; only failures gain the session finish prefix.
  auto passed = session_finish_error(reply);
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->status, 200);
}

}  // namespace
}  // namespace lumivex::ingest
