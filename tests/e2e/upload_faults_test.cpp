// POST /upload through the lumivex-ingest harness against a fake Dropbox that
// misbehaves: a connection reset in the middle of a chunk, a server that stops
// reading or answering, a reply that is no HTTP or whose header lines are
// malformed, a close before the status line, a server that dies between two
// calls of a session, and a special file in place of a photo. The harness
// runs with short time limits, so each fault ends in seconds; afterwards the
// companion answers at once, the next upload goes through, and a thousand
// failures leave nothing behind.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_dropbox.h"
#include "ingest/upload_fixture.h"
#include "support/http_client.h"
#include "support/ingest_process.h"
#include "support/process_usage.h"
#include "support/sanitizer_build.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;
using ingest::UploadFiles;
using testing::FakeBehavior;
using testing::FakeDropbox;
using testing::Fault;

constexpr std::uint64_t kChunk = 8388608;
constexpr int kLimitMs = 2000;  // the harness's send and read limits here
constexpr char kUpload[] = "/2/files/upload";
constexpr char kStart[] = "/2/files/upload_session/start";
constexpr char kAppend[] = "/2/files/upload_session/append_v2";
constexpr char kFinish[] = "/2/files/upload_session/finish";
// Far below the default limits (a minute), far above the short ones.
constexpr auto kHangBound = 20s;

// Failed uploads of the leak check. AddressSanitizer and ThreadSanitizer
// make each one many times slower and map shadow memory (AddressSanitizer
// also keeps freed memory in quarantine), so those builds run a quarter of
// them and compare descriptors and threads only; AddressSanitizer's own leak
// check covers memory there.
constexpr int kFailedUploads = kSanitizerBuild ? 250 : 1000;

std::vector<std::string> harness_args(const FakeDropbox& fake) {
  return {"--dropbox-url",
          fake.base_url(),
          "--dropbox-ca",
          testing::test_certificates().ca_file,
          "--dropbox-connect-timeout-ms",
          std::to_string(2 * kLimitMs),
          "--dropbox-send-timeout-ms",
          std::to_string(kLimitMs),
          "--dropbox-read-timeout-ms",
          std::to_string(kLimitMs)};
}

std::string upload_body(const std::string& path) {
  return nlohmann::json{
      {"path", path}, {"dropboxPath", "/Shoots/a.bin"}, {"accessToken", "sl.Fault-Token"}}
      .dump();
}

std::string message_of(const HttpResult& reply) {
  auto body = nlohmann::json::parse(reply.body, nullptr, false);
  return body.is_object() && body.contains("message") && body["message"].is_string()
             ? body["message"].get<std::string>()
             : "<" + reply.body + ">";
}

HttpResult upload(const IngestProcess& ingest, const std::string& path) {
  HttpRequest request;
  request.method = "POST";
  request.url = ingest.url("/upload");
  request.headers = {"Content-Type: application/json"};
  request.body = upload_body(path);
  request.timeout = 60s;
  return http_request(request);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The companion answers /ping on a new connection within a second.
void expect_ping_at_once(const IngestProcess& ingest) {
  HttpRequest request;
  request.url = ingest.url("/ping");
  request.timeout = 1s;
  const auto asked = std::chrono::steady_clock::now();
  const auto reply = http_request(request);
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body, R"({"app":"lumivex-ingest","version":"1.2.4"})");
  std::printf("    /ping afterwards: %.1f ms\n", seconds_since(asked) * 1000);
}

TEST(UploadFaultsE2E, EachFaultGivesItsStepsTextWithinTheLimit) {
  struct Case {
    std::string name;
    Fault fault;
    std::string fault_path;
    std::uint64_t size;
    std::string step;         // the prefix of the page's message
    std::string failed_path;  // the call that fails
    std::string failure;      // what follows "{address}: "; a prefix unless exact
    bool exact = false;
    std::string script = {};  // the reply of Fault::scripted_reply
  };
  const std::string send_limit = fmt::format("nothing sent for {} ms", kLimitMs);
  const std::string read_limit = fmt::format("nothing received for {} ms", kLimitMs);
  const std::string no_header = "HTTP/1.1 200 OK\r\nthis is not a header\r\n\r\n";
  const std::string bad_length = "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n";
  const std::string bad_status = "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n";
  const Case cases[] = {
      {"reset in a single upload", Fault::reset_in_body, kUpload, 4 << 20, "upload: ", kUpload,
       "Network Error: "},
      {"reset in an append chunk", Fault::reset_in_body, kAppend, 2 * kChunk + 1,
       "session append: ", kAppend, "Network Error: "},
      {"stops reading the start chunk", Fault::stop_reading, kStart, kChunk + 1,
       "session start: ", kStart, "Network Error: Timeout was reached: " + send_limit, true},
      {"stops reading the finish chunk", Fault::stop_reading, kFinish, 2 * kChunk,
       "session finish: ", kFinish, "Network Error: Timeout was reached: " + send_limit, true},
      {"never answers an append", Fault::no_reply, kAppend, 2 * kChunk + 1,
       "session append: ", kAppend, "Network Error: Timeout was reached: " + read_limit, true},
      {"garbage for a single upload", Fault::garbage_reply, kUpload, 10, "upload: ", kUpload,
       "Bad Status: "},
      {"garbage for a finish", Fault::garbage_reply, kFinish, kChunk + 1,
       "session finish: ", kFinish, "Bad Status: "},
      {"a line that is no header for a single upload", Fault::scripted_reply, kUpload, 10,
       "upload: ", kUpload, "Bad Header: ", false, no_header},
      {"a Content-Length that is no number for a start", Fault::scripted_reply, kStart, kChunk + 1,
       "session start: ", kStart, "Bad Header: ", false, bad_length},
      {"a malformed status line for a finish", Fault::scripted_reply, kFinish, kChunk + 1,
       "session finish: ", kFinish, "Bad Status: ", false, bad_status},
      {"closes before the start's status line", Fault::close_before_status, kStart, kChunk + 1,
       "session start: ", kStart, "Network Error: "},
      {"closes before a single upload's status line", Fault::close_before_status, kUpload, 10,
       "upload: ", kUpload, "Network Error: "},
      {"dies between start and append", Fault::die_after_reply, kStart, 2 * kChunk + 1,
       "session append: ", kAppend, "Connection Failed: "},
      {"dies between append and finish", Fault::die_after_reply, kAppend, 2 * kChunk + 1,
       "session finish: ", kFinish, "Connection Failed: "},
  };
  UploadFiles files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = files.make("f.bin", c.size);
    FakeBehavior behavior;
    behavior.fault = c.fault;
    behavior.fault_path = c.fault_path;
    behavior.fault_times = 1;
    behavior.scripted_reply = c.script;
    FakeDropbox fake(behavior);
    IngestProcess ingest(harness_args(fake));
    ASSERT_TRUE(ingest.started()) << ingest.stderr_text();

    const auto sent = std::chrono::steady_clock::now();
    const auto failed = upload(ingest, file);
    const double took = seconds_since(sent);
    EXPECT_EQ(failed.status, 502) << failed.error << failed.body;
    const std::string message = message_of(failed);
    std::printf("%s: reported after %.2f s: %s\n", c.name.c_str(), took, message.c_str());
    const std::string lead = c.step + fake.base_url() + c.failed_path + ": " + c.failure;
    if (c.exact) {
      EXPECT_EQ(message, lead);
    } else {
      EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
    }
    if (c.fault == Fault::die_after_reply) {
      EXPECT_NE(message.find("(os error 111)"), std::string::npos) << message;
    }
    EXPECT_LT(took, std::chrono::duration<double>(kHangBound).count());

    expect_ping_at_once(ingest);
    if (c.fault == Fault::die_after_reply) {
      ASSERT_TRUE(fake.revive());
    }
    const auto next = upload(ingest, file);
    EXPECT_EQ(next.status, 200) << next.error << next.body;
    EXPECT_EQ(next.body, fmt::format(R"({{"bytes":{},"ok":true}})", c.size));
  }
}

// A path naming something that blocks when opened, or a device: refused at
// once with nothing sent, and the companion stays responsive.
TEST(UploadFaultsE2E, SpecialFilesAreRefusedAtOnce) {
  UploadFiles files;
  const std::string fifo = files.make_fifo("IMG_0001.CR2");
  struct stat status {};
  ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
  ASSERT_TRUE(S_ISFIFO(status.st_mode));
  FakeDropbox fake;
  IngestProcess ingest(harness_args(fake));
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {fifo, "open: not a regular file but a named pipe"},
      {"/dev/zero", "open: not a regular file but a character device"},
      {"/dev/null", "open: not a regular file but a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest request;
    request.method = "POST";
    request.url = ingest.url("/upload");
    request.body = upload_body(c.path);
    request.timeout = 5s;  // a blocking open would hold the reply for ever
    const auto reply = http_request(request);
    EXPECT_EQ(reply.status, 502) << reply.error;
    EXPECT_EQ(message_of(reply), c.message);
    expect_ping_at_once(ingest);
  }
  EXPECT_EQ(fake.connections(), 0);

  const auto good = upload(ingest, files.make("good.bin", 1000));
  EXPECT_EQ(good.status, 200) << good.error << good.body;
}

// What the companion holds once it is idle again: no more threads and
// descriptors than `fresh` (just after start, before any request); or after
// 20 s, whatever it holds then.
ProcessUsage idle_usage(pid_t pid, const ProcessUsage& fresh) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    ProcessUsage usage = process_usage(pid);
    // Connections that the clients closed are closed by the server soon
    // after; a leak shows as a count that stays up to the deadline.
    bool settled = usage.threads <= fresh.threads && usage.descriptors <= fresh.descriptors;
    if (settled || std::chrono::steady_clock::now() > deadline) {
      return usage;
    }
    std::this_thread::sleep_for(200ms);
  }
}

TEST(UploadFaultsE2E, FailedUploadsLeaveNoDescriptorsThreadsOrMemoryBehind) {
  UploadFiles files;
  const std::string small = files.make("small.bin", 64 * 1024);
  const std::string large = files.make("large.bin", kChunk + 1);
  FakeBehavior behavior;
  behavior.digest = false;
  behavior.keep_body_bytes = 0;
  FakeDropbox fake(behavior);
  IngestProcess ingest(harness_args(fake));
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  const ProcessUsage fresh = process_usage(ingest.pid());

  // One round of faults: the file, the fault and the call it hits.
  struct Round {
    const std::string* file;
    Fault fault;
    const char* path;
  };
  // Mostly single uploads; every tenth upload is a session, whose fault
  // takes turns among three.
  const Round single_rounds[] = {
      {&small, Fault::reset_in_body, kUpload},
      {&small, Fault::garbage_reply, kUpload},
      {&small, Fault::close_before_status, kUpload},
      {&small, Fault::die_after_reply, kUpload},  // the call succeeds; the upload too
  };
  const Round session_rounds[] = {
      {&large, Fault::reset_in_body, kStart},
      {&large, Fault::garbage_reply, kFinish},
      {&large, Fault::die_after_reply, kStart},
  };
  auto round_at = [&](std::size_t i) -> const Round& {
    return i % 10 == 9 ? session_rounds[(i / 10) % std::size(session_rounds)]
                       : single_rounds[i % std::size(single_rounds)];
  };
  int failures = 0;
  int wrong = 0;
  auto run_round = [&](const Round& round) {
    fake.set_fault(round.fault, round.path, 1);
    const auto reply = upload(ingest, *round.file);
    const bool upload_succeeds = round.fault == Fault::die_after_reply && round.path == kUpload;
    if (reply.status == (upload_succeeds ? 200 : 502)) {
      if (!upload_succeeds) ++failures;
    } else if (++wrong <= 5) {
      ADD_FAILURE() << reply.status << " " << reply.error << reply.body;
    }
    if (round.fault == Fault::die_after_reply) fake.revive();
  };

  // Warm-up: a successful single upload and session, one round of faults.
  ASSERT_EQ(upload(ingest, small).status, 200);
  ASSERT_EQ(upload(ingest, large).status, 200);
  for (const auto& round : single_rounds) run_round(round);
  for (const auto& round : session_rounds) run_round(round);
  failures = 0;
  const ProcessUsage before = idle_usage(ingest.pid(), fresh);

  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; failures < kFailedUploads && wrong == 0 && i < 2 * kFailedUploads; ++i) {
    run_round(round_at(static_cast<std::size_t>(i)));
  }
  const double took = seconds_since(started);
  EXPECT_EQ(failures, kFailedUploads);
  fake.set_fault(Fault::none);
  EXPECT_EQ(upload(ingest, large).status, 200);
  expect_ping_at_once(ingest);
  const ProcessUsage after = idle_usage(ingest.pid(), fresh);

  std::printf("%d failed uploads in %.1f s\n", failures, took);
  std::printf("descriptors %d -> %d, threads %d -> %d, resident %lld KiB -> %lld KiB\n",
              before.descriptors, after.descriptors, before.threads, after.threads,
              static_cast<long long>(before.rss_kib), static_cast<long long>(after.rss_kib));
  ASSERT_GT(before.descriptors, 0);
  EXPECT_EQ(after.descriptors, before.descriptors)
      << "before: " << fmt::format("{}", fmt::join(before.descriptor_targets, " "))
      << "\nafter: " << fmt::format("{}", fmt::join(after.descriptor_targets, " "));
  EXPECT_EQ(after.threads, before.threads);
  if (!kSanitizerBuild) {
    EXPECT_LE(after.rss_kib, before.rss_kib + 2 * 1024);
  }
}

}  // namespace
}  // namespace lumivex::test
