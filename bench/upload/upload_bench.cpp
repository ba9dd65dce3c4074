// Upload benchmark: POST /upload through the lumivex-ingest harness against
// the fake Dropbox content API, for a 64 MiB and a 1 GiB file, and the same
// chunks sent to the same fake by the curl command-line tool (one process,
// chunks streamed from files with -T, --next between calls).
//
// Prints the wall time and throughput of both, and the harness's peak
// resident memory (VmHWM) before and after each upload. Test files live in a
// temporary folder under /tmp and are removed at the end.
//
// Each size is uploaded several times, ours and curl's in turn, over the same
// warm files; the medians are printed after the single runs.
//
// --public-roots: both clients verify the fake against the built-in public
// root set with the fake's authority added (about 150 roots, as the real
// program has) instead of the fake's authority alone.
//
// usage: upload_bench [-r RUNS] [--public-roots] [MiB ...]   (default: -r 3 64 1024)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fake_dropbox.h"
#include "https_client/root_authorities.h"
#include "support/http_client.h"
#include "support/ingest_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kChunk = 8 * 1024 * 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;

std::uint64_t vm_hwm_kib(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

void write_file(const fs::path& path, std::uint64_t size) {
  std::vector<char> block(kChunk);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) >> 7);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t at = 0; at < size; at += kChunk) {
    block[0] = static_cast<char>(at / kChunk);  // chunks differ
    out.write(block.data(), static_cast<std::streamsize>(std::min(kChunk, size - at)));
  }
}

// Splits `file` into chunk files next to it; gives their paths.
std::vector<fs::path> split(const fs::path& file, std::uint64_t size) {
  std::vector<fs::path> chunks;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> block(kChunk);
  for (std::uint64_t at = 0; at < size; at += kChunk) {
    const auto n = static_cast<std::streamsize>(std::min(kChunk, size - at));
    in.read(block.data(), n);
    chunks.push_back(file.parent_path() / fmt::format("chunk-{:05}", chunks.size()));
    std::ofstream(chunks.back(), std::ios::binary).write(block.data(), n);
  }
  return chunks;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Run {
  double seconds = 0;
  std::uint64_t hwm_before_kib = 0;
  std::uint64_t hwm_after_kib = 0;
  bool ok = false;
};

// The root authorities both clients trust.
std::string g_ca_file;

Run upload_through_harness(lumivex::testing::FakeDropbox& fake, const fs::path& file,
                           std::uint64_t size) {
  Run run;
  lumivex::test::IngestProcess ingest(
      {"--dropbox-url", fake.base_url(), "--dropbox-ca", g_ca_file});
  if (!ingest.started()) {
    fmt::print(stderr, "harness did not start: {}\n", ingest.stderr_text());
    return run;
  }
  run.hwm_before_kib = vm_hwm_kib(ingest.pid());
  lumivex::test::HttpRequest request;
  request.method = "POST";
  request.url = ingest.url("/upload");
  request.headers = {"Content-Type: application/json"};
  request.body = nlohmann::json{{"path", file.string()},
                                {"dropboxPath", "/bench/" + file.filename().string()},
                                {"accessToken", "bench-token"}}
                     .dump();
  request.timeout = std::chrono::minutes(10);
  const auto start = Clock::now();
  const auto reply = lumivex::test::http_request(request);
  run.seconds = seconds_since(start);
  run.hwm_after_kib = vm_hwm_kib(ingest.pid());
  run.ok = reply.status == 200 && reply.body == fmt::format(R"({{"bytes":{},"ok":true}})", size);
  if (!run.ok)
    fmt::print(stderr, "upload failed: {} {} {}\n", reply.status, reply.body, reply.error);
  return run;
}

Run upload_with_curl(lumivex::testing::FakeDropbox& fake, const std::vector<fs::path>& chunks,
                     std::uint64_t size) {
  Run run;
  // The fake numbers its sessions in order of the start calls.
  int starts = 0;
  for (const auto& r : fake.requests()) starts += r.path() == "/2/files/upload_session/start";
  const std::string session = fmt::format("sess-{}", starts + 1);
  const std::string commit = fmt::format(
      R"({{"autorename":true,"mode":"add","mute":true,"path":"/bench/curl-{}"}})", size);

  std::string command = "curl -sS --http1.1";
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::uint64_t offset = i * kChunk;
    std::string path, arg;
    if (chunks.size() == 1) {
      path = "/2/files/upload";
      arg = commit;
    } else if (i == 0) {
      path = "/2/files/upload_session/start";
      arg = R"({"close": false})";
    } else if (i + 1 < chunks.size()) {
      path = "/2/files/upload_session/append_v2";
      arg = fmt::format(R"({{"cursor":{{"offset":{},"session_id":"{}"}}}})", offset, session);
    } else {
      path = "/2/files/upload_session/finish";
      arg = fmt::format(R"({{"commit":{},"cursor":{{"offset":{},"session_id":"{}"}}}})", commit,
                        offset, session);
    }
    if (i > 0) command += " --next --http1.1";
    command += fmt::format(
        " --cacert {} -o /dev/null -X POST -H 'Authorization: Bearer bench-token' -H {} "
        "-H 'Content-Type: application/octet-stream' -H 'Expect:' -T {} {}",
        shell_quote(g_ca_file), shell_quote("Dropbox-API-Arg: " + arg),
        shell_quote(chunks[i].string()), shell_quote(fake.base_url() + path));
  }
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  run.seconds = seconds_since(start);
  run.ok = status == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool public_roots = false;
  std::vector<std::uint64_t> sizes_mib;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--public-roots") {
      public_roots = true;
    } else if (arg == "-r" && i + 1 < argc) {
      runs = std::max(1, std::stoi(argv[++i]));
    } else {
      sizes_mib.push_back(std::stoull(arg));
    }
  }
  if (sizes_mib.empty()) sizes_mib = {64, 1024};

  // The files sent, removed with the folder however the run ends in main.
  const lumivex::test::TempDir folder("lumivex-upload-bench");
  if (folder.path().empty()) return 1;
  const fs::path dir = folder.path();

  lumivex::testing::FakeBehavior behavior;
  behavior.digest = false;  // measure the senders, not the fake
  behavior.keep_body_bytes = 0;
  lumivex::testing::FakeDropbox fake(behavior);
  g_ca_file = lumivex::testing::test_certificates().ca_file;
  if (public_roots) {
    g_ca_file = (dir / "roots.pem").string();
    std::ofstream(g_ca_file) << lumivex::https::builtin_root_authorities() << "\n"
                             << lumivex::testing::test_certificates().ca_pem;
  }

  bool all_ok = true;
  const auto header = [] {
    fmt::print("{:>8} {:>10} {:>10} {:>10} {:>10} {:>12} {:>12}\n", "MiB", "ours s", "ours MB/s",
               "curl s", "curl MB/s", "HWM idle KiB", "HWM peak KiB");
  };
  header();
  struct Summary {
    std::uint64_t mib;
    double ours, curl;
    std::uint64_t idle, peak;
  };
  std::vector<Summary> summaries;
  for (const std::uint64_t mib : sizes_mib) {
    const std::uint64_t size = mib * kMiB;
    const fs::path file = dir / fmt::format("file-{}", mib);
    write_file(file, size);
    const auto chunks = split(file, size);
    ::sync();  // no write-back of the new files during the timed runs
    const double mb = static_cast<double>(size) / 1e6;
    std::vector<double> ours_s, curl_s;
    Summary summary{mib, 0, 0, 0, 0};
    for (int run = 0; run < runs; ++run) {
      const Run ours = upload_through_harness(fake, file, size);
      const Run curl = upload_with_curl(fake, chunks, size);
      all_ok = all_ok && ours.ok && curl.ok;
      ours_s.push_back(ours.seconds);
      curl_s.push_back(curl.seconds);
      summary.idle = std::max(summary.idle, ours.hwm_before_kib);
      summary.peak = std::max(summary.peak, ours.hwm_after_kib);
      fmt::print("{:>8} {:>10.3f} {:>10.1f} {:>10.3f} {:>10.1f} {:>12} {:>12}\n", mib, ours.seconds,
                 mb / ours.seconds, curl.seconds, mb / curl.seconds, ours.hwm_before_kib,
                 ours.hwm_after_kib);
    }
    summary.ours = median(ours_s);
    summary.curl = median(curl_s);
    summaries.push_back(summary);
    for (const auto& chunk : chunks) fs::remove(chunk);
    fs::remove(file);
  }
  fmt::print("median of {} runs:\n", runs);
  header();
  for (const auto& s : summaries) {
    const double mb = static_cast<double>(s.mib * kMiB) / 1e6;
    fmt::print("{:>8} {:>10.3f} {:>10.1f} {:>10.3f} {:>10.1f} {:>12} {:>12}\n", s.mib, s.ours,
               mb / s.ours, s.curl, mb / s.curl, s.idle, s.peak);
  }
  const auto problems = fake.problems();
  for (const auto& p : problems) fmt::print(stderr, "fake: {}\n", p);
  return all_ok && problems.empty() ? 0 : 1;
}
