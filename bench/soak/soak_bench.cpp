// Soak run of the lumivex-ingest harness built with AddressSanitizer: mixed
// traffic for a bounded time, every reply checked, then the harness's threads,
// descriptors and memory compared with their figures before the traffic.
//
//   soak_bench [--seconds 600] [--harness PATH] [--sample-card DIR] [--card DIR]
//
// Traffic, each kind on a thread of its own, all on 127.0.0.1:
// - keep-alive /ping and /volumes on one connection;
// - /scan of a copy of the sample card and of a generated 10,000-photo card,
//   each reply equal to the first one;
// - /upload to the fake Dropbox: successes (single and session) and injected
//   faults (reset mid-body, garbage reply, close before the status line, a
//   server that dies or never answers), special files and bad bodies;
// - malformed, oversized and refused requests, each with its exact reply;
// - rounds of slow clients (a head one byte a second, a body that stops,
//   pipelined requests whose replies are never read), each closed by the
//   harness's time limits. The upload body over 64 KiB is sent whole (curl),
//   so that the 413 comes after the body has been read.
// It fails (exit 1) on a crash, a sanitizer report (the harness logs them to
// files under a temporary folder; SIGINT at the end runs its leak check), a
// wrong reply, or growth: threads and descriptors not back to their figures
// before the traffic, or resident memory of the last window above the first
// window's by more than the bound printed (see kGrowthBound).
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fake_dropbox.h"
#include "support/http_client.h"
#include "support/loopback_load.h"
#include "support/process_usage.h"
#include "support/raw_socket.h"
#include "support/temp_dir.h"
#include "synthetic_card.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lumivex::test::ProcessUsage;
using lumivex::testing::FakeBehavior;
using lumivex::testing::FakeDropbox;
using lumivex::testing::Fault;

// The harness's limits here: short, so that faults and stalled clients end
// in seconds.
constexpr int kDropboxLimitMs = 1000;
constexpr int kHeadLimitMs = 3000;
constexpr int kBodyIdleLimitMs = 2000;
constexpr int kSendLimitMs = 2000;
// AddressSanitizer keeps freed memory in a quarantine of this size before it
// reuses it; the soak sets it (the default is 256 MiB) so that the quarantine
// is full within the first window: the uploads alone free several hundred
// MiB a minute.
constexpr int kQuarantineMiB = 64;
// Once the quarantine is full, the resident memory of a harness that keeps
// nothing moves only with the work in flight (an 8 MiB chunk and its TLS
// copy, a 1.5 MB scan reply and its JSON) and the allocator's per-thread
// caches: the last window's peak may exceed the first window's by this much.
constexpr std::int64_t kGrowthBoundKiB = 24 * 1024;
constexpr std::uint64_t kChunk = 8388608;
constexpr int kSyntheticPhotos = 10000;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Tallies of what happened, shared by the traffic threads.

class Tally {
 public:
  void count(const std::string& route, const std::string& outcome) {
    std::lock_guard lock(mutex_);
    ++outcomes_[route][outcome];
  }
  void failure_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    ++failure_texts_[text];
  }
  void wrong(const std::string& route, const std::string& what) {
    std::lock_guard lock(mutex_);
    ++outcomes_[route]["WRONG"];
    if (wrong_.size() < 40) wrong_.push_back(route + ": " + what);
    ++wrong_count_;
  }
  int wrong_count() const {
    std::lock_guard lock(mutex_);
    return wrong_count_;
  }
  void print() const {
    std::lock_guard lock(mutex_);
    long total = 0;
    std::printf("\nrequests per route and outcome:\n");
    for (const auto& [route, outcomes] : outcomes_) {
      for (const auto& [outcome, n] : outcomes) {
        std::printf("  %-28s %-34s %8ld\n", route.c_str(), outcome.c_str(), n);
        total += n;
      }
    }
    std::printf("  %-63s %8ld\n", "all", total);
    std::printf("\nupload failures by text (address as ADDR):\n");
    for (const auto& [text, n] : failure_texts_) std::printf("  %6ld  %s\n", n, text.c_str());
    if (!wrong_.empty()) {
      std::printf("\nwrong replies (%d, the first %zu):\n", wrong_count_, wrong_.size());
      for (const auto& w : wrong_) std::printf("  %s\n", w.c_str());
    }
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, long>> outcomes_;
  std::map<std::string, long> failure_texts_;
  std::vector<std::string> wrong_;
  int wrong_count_ = 0;
};

// ---- The harness as a child process, with the sanitizers' logs in files.

struct Harness {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string stderr_path;
  std::string log_dir;
};

std::optional<Harness> start_harness(const std::string& binary, const std::string& work,
                                     const std::vector<std::string>& args) {
  Harness harness;
  harness.log_dir = work + "/sanitizer-logs";
  harness.stderr_path = work + "/harness-stderr.txt";
  std::filesystem::create_directories(harness.log_dir);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const std::string asan =
      fmt::format("detect_leaks=1:quarantine_size_mb={}:log_path={}/asan:abort_on_error=0",
                  kQuarantineMiB, harness.log_dir);
  const std::string ubsan = fmt::format("print_stacktrace=1:log_path={}/ubsan", harness.log_dir);
  harness.pid = ::fork();
  if (harness.pid < 0) return std::nullopt;
  if (harness.pid == 0) {
    ::dup2(out[1], 1);
    int err = ::open(harness.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    if (err >= 0) ::dup2(err, 2);
    if (in >= 0) ::dup2(in, 0);
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ::setenv("UBSAN_OPTIONS", ubsan.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  const auto deadline = Clock::now() + 60s;
  while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  // The harness's later standard output goes nowhere: it writes none.
  ::close(out[0]);
  const std::string prefix = "[Ingest] companion listening on 127.0.0.1:";
  const auto at = line.find(prefix);
  if (at == std::string::npos) {
    std::fprintf(stderr, "soak_bench: no start-up line from the harness: \"%s\"\n", line.c_str());
    ::kill(harness.pid, SIGKILL);
    ::waitpid(harness.pid, nullptr, 0);
    return std::nullopt;
  }
  harness.port = static_cast<std::uint16_t>(std::atoi(line.c_str() + at + prefix.size()));
  return harness;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every sanitizer report the harness wrote, one after another.
std::string sanitizer_reports(const Harness& harness) {
  std::string all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(harness.log_dir, error)) {
    std::string text = file_text(entry.path());
    if (!text.empty()) all += "== " + entry.path().string() + "\n" + text;
  }
  return all;
}

bool binary_has_address_sanitizer(const std::string& binary) {
  // Instrumented code calls __asan_init (libasan linked or built in).
  return file_text(binary).find("__asan_init") != std::string::npos;
}

// ---- A keep-alive client on one connection, replies framed by Content-Length.

struct Reply {
  std::string error;  // empty when a whole reply came
  int status = 0;
  std::string head;
  std::string body;
};

Reply failure(std::string error) {
  Reply reply;
  reply.error = std::move(error);
  return reply;
}

class KeepAlive {
 public:
  explicit KeepAlive(std::uint16_t port) : port_(port) {}
  ~KeepAlive() { drop(); }
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

  Reply get(const std::string& target) {
    Reply reply;
    if (fd_ < 0) {
      fd_ = lumivex::test::connect_loopback(port_);
      if (fd_ < 0) return failure("connect failed");
      ++connections_;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (!lumivex::test::send_all(fd_, request)) {
      drop();
      return failure("send failed");
    }
    std::string data;
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!receive(data)) return failure("no whole head: " + error_);
    }
    reply.head = data.substr(0, head_end + 2);
    reply.status = std::atoi(reply.head.c_str() + 9);
    std::size_t at = head_end + 4;
    const auto field = reply.head.find("\r\nContent-Length: ");
    if (field != std::string::npos) {
      const std::size_t length = std::strtoull(reply.head.c_str() + field + 18, nullptr, 10);
      while (data.size() < at + length) {
        if (!receive(data)) return failure("body cut short: " + error_);
      }
      reply.body = data.substr(at, length);
      at += length;
    } else if (reply.head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos) {
      // Chunks: a hexadecimal size line, the bytes, CRLF; size 0 and CRLF end it.
      while (true) {
        std::size_t line_end;
        while ((line_end = data.find("\r\n", at)) == std::string::npos) {
          if (!receive(data)) return failure("chunk size cut short: " + error_);
        }
        const std::size_t size = std::strtoull(data.c_str() + at, nullptr, 16);
        at = line_end + 2;
        while (data.size() < at + size + 2) {
          if (!receive(data)) return failure("chunk cut short: " + error_);
        }
        if (data.compare(at + size, 2, "\r\n") != 0) {
          drop();
          return failure("chunk without its CRLF");
        }
        reply.body.append(data, at, size);
        at += size + 2;
        if (size == 0) break;
      }
    } else {
      drop();
      return failure("neither Content-Length nor chunked in " + reply.head);
    }
    if (data.size() != at) {
      drop();
      return failure("bytes beyond the reply");
    }
    if (reply.head.find("\r\nConnection: close\r\n") != std::string::npos) drop();
    return reply;
  }

  int connections() const { return connections_; }

 private:
  void drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Appends what arrives within 30 s; false (and the connection dropped) on
  // a close or silence.
  bool receive(std::string& data) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) {
      error_ = "nothing within 30 s";
      drop();
      return false;
    }
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      error_ = "closed by the harness";
      drop();
      return false;
    }
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  std::string error_;
  std::uint16_t port_;
  int fd_ = -1;
  int connections_ = 0;
};

// ---- The traffic.

struct Setup {
  std::uint16_t port = 0;
  std::string volumes_reply;  // the exact /volumes reply
  std::string sample_target, sample_reply;
  std::string synthetic_target, synthetic_reply;
  std::size_t sample_files = 0;
};

// Reports a reply that is not `status` with exactly `body`.
void expect_exact(Tally& tally, const std::string& route, const Reply& reply, int status,
                  const std::string& body, const std::string& outcome) {
  if (!reply.error.empty()) {
    tally.wrong(route, reply.error);
  } else if (reply.status != status || reply.body != body) {
    tally.wrong(route, fmt::format("{} {:.200}, expected {} {:.200}", reply.status, reply.body,
                                   status, body));
  } else {
    tally.count(route, outcome);
  }
}

void keep_alive_traffic(const Setup& setup, Tally& tally, const std::atomic<bool>& stop) {
  KeepAlive connection(setup.port);
  for (long i = 0; !stop; ++i) {
    if (i % 4 == 3) {
      expect_exact(tally, "/volumes keep-alive", connection.get("/volumes"), 200,
                   setup.volumes_reply, "200 exact");
    } else {
      expect_exact(tally, "/ping keep-alive", connection.get("/ping"), 200,
                   R"({"app":"lumivex-ingest","version":"1.2.4"})", "200 exact");
    }
  }
  tally.count("/ping keep-alive", fmt::format("(connections used: {})", connection.connections()));
}

void scan_traffic(const Setup& setup, Tally& tally, const std::atomic<bool>& stop) {
  KeepAlive connection(setup.port);
  for (long i = 0; !stop; ++i) {
    if (i % 5 == 4) {
      expect_exact(tally, "/scan synthetic card", connection.get(setup.synthetic_target), 200,
                   setup.synthetic_reply, "200 same as first");
    } else {
      expect_exact(tally, "/scan sample card", connection.get(setup.sample_target), 200,
                   setup.sample_reply, "200 same as first");
    }
    std::this_thread::sleep_for(20ms);
  }
}

std::string message_of(const std::string& body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  return json.is_object() && json.contains("message") && json["message"].is_string()
             ? json["message"].get<std::string>()
             : "<" + body + ">";
}

std::string upload_body(const std::string& path) {
  return nlohmann::json{
      {"path", path}, {"dropboxPath", "/Soak/a.bin"}, {"accessToken", "sl.Soak-Token"}}
      .dump();
}

struct UploadFiles {
  std::string small, large, fifo;
  std::uint64_t small_size = 64 * 1024, large_size = kChunk + 1;
};

void upload_traffic(const Setup& setup, const UploadFiles& files, FakeDropbox& fake, Tally& tally,
                    const std::atomic<bool>& stop) {
  const std::string base = fake.base_url();
  const std::string upload = "/2/files/upload";
  const std::string start = "/2/files/upload_session/start";
  const std::string finish = "/2/files/upload_session/finish";
  struct Round {
    std::string name;
    Fault fault;
    std::string fault_path;
    bool large;
    int status;
    std::string expected;  // the body (200) or the message, exact or as a prefix
    bool exact;
  };
  const std::string ok_small = fmt::format(R"({{"bytes":{},"ok":true}})", files.small_size);
  const std::string ok_large = fmt::format(R"({{"bytes":{},"ok":true}})", files.large_size);
  const std::vector<Round> rounds = {
      {"single ok", Fault::none, "", false, 200, ok_small, true},
      {"single reset mid-body", Fault::reset_in_body, upload, false, 502,
       "upload: " + base + upload + ": Network Error: ", false},
      {"single ok", Fault::none, "", false, 200, ok_small, true},
      {"single garbage reply", Fault::garbage_reply, upload, false, 502,
       "upload: " + base + upload + ": Bad Status: ", false},
      {"single close before status", Fault::close_before_status, upload, false, 502,
       "upload: " + base + upload + ": Network Error: ", false},
      {"single ok, server dies after", Fault::die_after_reply, upload, false, 200, ok_small, true},
      {"session ok", Fault::none, "", true, 200, ok_large, true},
      {"session reset in start", Fault::reset_in_body, start, true, 502,
       "session start: " + base + start + ": Network Error: ", false},
      {"session garbage for finish", Fault::garbage_reply, finish, true, 502,
       "session finish: " + base + finish + ": Bad Status: ", false},
      {"session dies after start", Fault::die_after_reply, start, true, 502,
       "session finish: " + base + finish + ": Connection Failed: ", false},
      {"single never answered", Fault::no_reply, upload, false, 502,
       fmt::format("upload: {}{}: Network Error: Timeout was reached: nothing received for {} ms",
                   base, upload, kDropboxLimitMs),
       true},
  };
  auto post = [&](const std::string& body, std::chrono::milliseconds timeout) {
    lumivex::test::HttpRequest request;
    request.method = "POST";
    request.url = fmt::format("http://127.0.0.1:{}/upload", setup.port);
    request.headers = {"Content-Type: application/json"};
    request.body = body;
    request.timeout = timeout;
    auto result = lumivex::test::http_request(request);
    Reply reply;
    reply.error = result.error;
    reply.status = static_cast<int>(result.status);
    reply.body = result.body;
    return reply;
  };
  for (long i = 0; !stop; ++i) {
    // Between the Dropbox rounds: refusals that never reach Dropbox.
    switch (i % 6) {
      case 1:
        expect_exact(tally, "/upload refused", post(upload_body("/dev/zero"), 10s), 502,
                     R"({"message":"open: not a regular file but a character device"})",
                     "502 character device");
        continue;
      case 3:
        expect_exact(tally, "/upload refused", post(upload_body(files.fifo), 10s), 502,
                     R"({"message":"open: not a regular file but a named pipe"})",
                     "502 named pipe");
        continue;
      case 5:
        if (i % 12 == 5) {
          expect_exact(tally, "/upload refused", post("{\"path\":", 10s), 400,
                       R"({"message":"invalid json"})", "400 invalid json");
        } else if (i % 24 == 11) {
          expect_exact(tally, "/upload refused", post(std::string(65 * 1024, ' '), 10s), 413,
                       R"({"message":"body too large"})", "413 body too large");
        } else {
          expect_exact(tally, "/upload refused", post(R"({"path":"/x"})", 10s), 400,
                       R"({"message":"path, dropboxPath, accessToken required"})",
                       "400 fields required");
        }
        continue;
      default:
        break;
    }
    const Round& round = rounds[static_cast<std::size_t>(i / 2) % rounds.size()];
    if (round.fault != Fault::none) fake.set_fault(round.fault, round.fault_path, 1);
    const Reply reply = post(upload_body(round.large ? files.large : files.small), 60s);
    if (round.fault == Fault::die_after_reply) fake.revive();
    fake.set_fault(Fault::none);
    const std::string route = "/upload to Dropbox";
    if (!reply.error.empty()) {
      tally.wrong(route, round.name + ": " + reply.error);
      continue;
    }
    if (reply.status != round.status) {
      tally.wrong(route, fmt::format("{}: {} {:.300}", round.name, reply.status, reply.body));
      continue;
    }
    if (round.status == 200) {
      if (reply.body == round.expected) {
        tally.count(route, round.name);
      } else {
        tally.wrong(route, round.name + ": " + reply.body);
      }
      continue;
    }
    const std::string message = message_of(reply.body);
    const bool matches =
        round.exact ? message == round.expected : message.rfind(round.expected, 0) == 0;
    if (!matches) {
      tally.wrong(route, round.name + ": " + message);
      continue;
    }
    tally.count(route, round.name);
    std::string text = message;
    for (std::size_t at; (at = text.find(base)) != std::string::npos;)
      text.replace(at, base.size(), "ADDR");
    tally.failure_text(text);
  }
}

// The status line and body of a reply read until the harness closed.
std::pair<std::string, std::string> status_and_body(const std::string& raw) {
  const auto line_end = raw.find("\r\n");
  const auto head_end = raw.find("\r\n\r\n");
  return {line_end == std::string::npos ? raw.substr(0, 80) : raw.substr(0, line_end),
          head_end == std::string::npos ? std::string() : raw.substr(head_end + 4)};
}

void malformed_traffic(const Setup& setup, Tally& tally, const std::atomic<bool>& stop) {
  struct Case {
    std::string name;
    std::string request;
    std::string status_line;
    std::optional<std::string> body;  // checked when set
  };
  const std::string close = "Connection: close\r\n";
  const std::vector<Case> cases = {
      {"no version", "GET\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
      {"HTTP/2 line", "GET / HTTP/2\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
      {"bare LF", "GET /ping HTTP/1.1\n\n", "HTTP/1.1 400 Bad Request", {}},
      {"space before colon", "GET /ping HTTP/1.1\r\nA : b\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
      {"bad Content-Length",
       "POST /upload HTTP/1.1\r\nContent-Length: x\r\n\r\n",
       "HTTP/1.1 400 Bad Request",
       {}},
      {"non-ASCII field", "GET /ping HTTP/1.1\r\nA: \xff\r\n\r\n", "HTTP/1.1 400 Bad Request", {}},
      {"head over 64 KiB",
       "GET /ping HTTP/1.1\r\nX: " + std::string(64 * 1024, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 ",
       {}},
      {"unknown route", "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n" + close + "\r\n",
       "HTTP/1.1 404 Not Found", R"({"message":"not found"})"},
      {"GET /upload", "GET /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n" + close + "\r\n",
       "HTTP/1.1 404 Not Found", R"({"message":"not found"})"},
      {"scan outside /Volumes",
       "GET /scan?root=/etc HTTP/1.1\r\nHost: 127.0.0.1\r\n" + close + "\r\n",
       "HTTP/1.1 400 Bad Request", R"({"message":"root must be a /Volumes path"})"},
      {"foreign host", "GET /ping HTTP/1.1\r\nHost: attacker.example\r\n" + close + "\r\n",
       "HTTP/1.1 403 Forbidden", R"({"message":"host not allowed"})"},
      {"foreign origin",
       "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://evil.example\r\n" + close + "\r\n",
       "HTTP/1.1 403 Forbidden", R"({"message":"origin not allowed"})"},
  };
  for (std::size_t i = 0; !stop; ++i) {
    const Case& c = cases[i % cases.size()];
    const std::string raw = lumivex::test::raw_exchange(setup.port, c.request, 10s);
    const auto [line, body] = status_and_body(raw);
    const bool line_ok =
        c.status_line.back() == ' ' ? line.rfind(c.status_line, 0) == 0 : line == c.status_line;
    if (!line_ok || (c.body && body != *c.body)) {
      tally.wrong("malformed/refused", fmt::format("{}: \"{}\" \"{:.200}\"", c.name, line, body));
    } else {
      tally.count("malformed/refused", c.name);
    }
    std::this_thread::sleep_for(10ms);
  }
}

// TCP state of our end: CLOSE_WAIT (or CLOSE after a reset) once the harness
// has closed its end.
bool closed_by_peer(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return true;
  return info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE;
}

// Reads until the end of the stream or a reset (true), or until nothing
// arrives for 3 s (false); `data` gets what was read.
bool drained_to_end(int fd, std::string& data) {
  char buffer[65536];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// Rounds of stalled clients: each round opens them, dribbles the slow heads,
// and checks that the harness closed every one within its limit plus a
// margin for a loaded machine.
void slow_client_traffic(const Setup& setup, Tally& tally, const std::atomic<bool>& stop) {
  constexpr int kEach = 20;
  const std::string head = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string burst;
  constexpr int kPipelined = 100;
  for (int r = 0; r < kPipelined; ++r) burst += head;
  const auto margin = 8s;
  while (!stop) {
    std::vector<int> slow, partial, deaf;
    for (int i = 0; i < kEach; ++i) {
      slow.push_back(lumivex::test::connect_loopback(setup.port));
      partial.push_back(lumivex::test::connect_loopback(setup.port));
      deaf.push_back(lumivex::test::connect_loopback(setup.port, 4096));
      (void)lumivex::test::send_all(slow.back(), head.substr(0, 1));
      (void)lumivex::test::send_all(partial.back(),
                                    "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/json\r\nContent-Length: 200\r\n\r\n{\"path\":");
      (void)lumivex::test::send_all(deaf.back(), burst);
    }
    const auto opened = Clock::now();
    std::size_t sent = 1;
    auto all_closed = [](const std::vector<int>& fds) {
      return std::all_of(fds.begin(), fds.end(), [](int fd) { return closed_by_peer(fd); });
    };
    const auto limit = std::chrono::milliseconds(kHeadLimitMs) + margin;
    while (Clock::now() - opened < limit && !(all_closed(slow) && all_closed(partial))) {
      if (Clock::now() - opened >= std::chrono::seconds(sent) && sent < head.size() - 1) {
        for (int fd : slow) (void)lumivex::test::send_all(fd, head.substr(sent, 1));
        ++sent;
      }
      std::this_thread::sleep_for(100ms);
    }
    const double took = seconds_since(opened);
    for (int fd : slow) {
      if (closed_by_peer(fd)) {
        tally.count("slow clients", "slow head closed");
      } else {
        tally.wrong("slow clients", fmt::format("slow head still open after {:.1f} s", took));
      }
    }
    for (int fd : partial) {
      char buffer[64] = {};
      const bool answered = ::recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT) > 0 &&
                            std::string(buffer).rfind("HTTP/1.1 400 ", 0) == 0;
      if (closed_by_peer(fd) && answered) {
        tally.count("slow clients", "partial body: 400, closed");
      } else {
        tally.wrong("slow clients",
                    fmt::format("partial body after {:.1f} s: \"{:.40}\"", took, buffer));
      }
    }
    // The harness gives up on a client that took nothing of its replies for
    // a whole send limit, checked once a send limit and counted from the
    // last reply it queued: within four of them, plus a margin.
    std::this_thread::sleep_until(opened + 4 * std::chrono::milliseconds(kSendLimitMs) + 3s);
    // A harness that gave up on a never-reading client has closed, but its
    // close waits behind the replies in our full receive window: read them,
    // and the end of the stream (or a reset) must follow.
    // When the socket buffers took every reply, nothing stalled: the
    // connection is then an idle keep-alive one, which the harness keeps.
    for (int fd : deaf) {
      std::string replies;
      const bool closed = drained_to_end(fd, replies);
      const std::size_t pings =
          occurrences(replies, "\r\n\r\n{\"app\":\"lumivex-ingest\",\"version\":\"1.2.4\"}");
      // Replies that the harness queued before it gave up still come first.
      if (closed) {
        tally.count("slow clients", "never reading: closed");
      } else if (!closed && pings == kPipelined) {
        tally.count("slow clients", "never reading: buffers took all");
      } else {
        tally.wrong("slow clients", fmt::format("never-reading after {:.1f} s: {}, {} replies",
                                                took, closed ? "closed" : "open", pings));
      }
    }
    lumivex::test::close_all(slow);
    lumivex::test::close_all(partial);
    lumivex::test::close_all(deaf);
    for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(100ms);
  }
}

// ---- Figures of the harness over time.

struct Sample {
  double at = 0;  // seconds since the traffic started
  ProcessUsage usage;
};

void print_usage(const char* when, const ProcessUsage& u) {
  std::printf("  %-34s threads %3d, descriptors %4d, resident %7.1f MiB\n", when, u.threads,
              u.descriptors, static_cast<double>(u.rss_kib) / 1024.0);
}

std::int64_t peak_rss(const std::vector<Sample>& samples, double from, double to) {
  std::int64_t peak = 0;
  for (const auto& s : samples)
    if (s.at >= from && s.at < to) peak = std::max(peak, s.usage.rss_kib);
  return peak;
}

std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
  int seconds = 600;
  std::string harness_binary = LUMIVEX_SOURCE_DIR "/build-sanitize/lumivex-ingest";
  std::string sample_card = LUMIVEX_SOURCE_DIR "/../shared/test-photos/card";
  std::string synthetic_card;  // empty: one in the work folder
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--harness" && i + 1 < argc) {
      harness_binary = argv[++i];
    } else if (a == "--sample-card" && i + 1 < argc) {
      sample_card = argv[++i];
    } else if (a == "--card" && i + 1 < argc) {
      synthetic_card = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--seconds 600] [--harness PATH] [--sample-card DIR] [--card DIR]\n"
                   "The harness must be built with AddressSanitizer, e.g.\n"
                   "  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug "
                   "-DLUMIVEX_SANITIZE=ON -DLUMIVEX_BENCH=OFF\n"
                   "  cmake --build build-sanitize --target lumivex-ingest\n",
                   argv[0]);
      return 2;
    }
  }
  if (seconds < 10) {
    std::fprintf(stderr, "soak_bench: --seconds needs 10 or more\n");
    return 2;
  }
  if (::access(harness_binary.c_str(), X_OK) != 0 ||
      !binary_has_address_sanitizer(harness_binary)) {
    std::fprintf(stderr,
                 "soak_bench: %s is no harness built with AddressSanitizer; build one with\n"
                 "  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug "
                 "-DLUMIVEX_SANITIZE=ON -DLUMIVEX_BENCH=OFF\n"
                 "  cmake --build build-sanitize --target lumivex-ingest\n"
                 "or give its path with --harness\n",
                 harness_binary.c_str());
    return 1;
  }
  if (!std::filesystem::is_directory(sample_card + "/DCIM")) {
    std::fprintf(stderr, "soak_bench: no sample card at %s\n", sample_card.c_str());
    return 1;
  }
  lumivex::test::raise_descriptor_limit(4096);
  ::signal(SIGPIPE, SIG_IGN);

  // Work folder: the sample card's copy, the synthetic card (unless given),
  // the upload files, the logs; removed however main ends.
  const lumivex::test::TempDir work_folder("lumivex-soak");
  if (work_folder.path().empty()) {
    std::fprintf(stderr, "soak_bench: cannot make a work folder\n");
    return 1;
  }
  const std::string& work = work_folder.path();
  if (synthetic_card.empty()) synthetic_card = work + "/lumivex-fake-card-synthetic";
  const std::string sample_copy = work + "/lumivex-fake-card-sample";
  if (std::system(("cp -r " + sh_quote(sample_card) + " " + sh_quote(sample_copy)).c_str()) != 0) {
    std::fprintf(stderr, "soak_bench: copying the sample card failed\n");
    return 1;
  }
  const auto made = Clock::now();
  if (auto card = lumivex::bench::make_synthetic_card(synthetic_card, kSyntheticPhotos, 0); !card) {
    std::fprintf(stderr, "soak_bench: %s\n", card.error().c_str());
    return 1;
  }
  std::printf("synthetic card %s (%d photos) ready in %.1f s\n", synthetic_card.c_str(),
              kSyntheticPhotos, seconds_since(made));
  const std::string volumes = work + "/volumes";
  std::filesystem::create_directories(volumes + "/EOS_DIGITAL/DCIM");
  std::filesystem::create_directories(volumes + "/NO_NAME");  // no DCIM: not a card
  UploadFiles files;
  files.small = work + "/small.bin";
  files.large = work + "/large.bin";
  files.fifo = work + "/IMG_0001.CR2";
  {
    std::ofstream(files.small, std::ios::binary) << std::string(files.small_size, 's');
    std::ofstream(files.large, std::ios::binary) << std::string(files.large_size, 'l');
  }
  ::mkfifo(files.fifo.c_str(), 0600);

  FakeBehavior behavior;
  behavior.digest = false;
  behavior.keep_body_bytes = 0;
  FakeDropbox fake(behavior);
  const std::vector<std::string> args = {"--port",
                                         "0",
                                         "--volumes-dir",
                                         volumes,
                                         "--dropbox-url",
                                         fake.base_url(),
                                         "--dropbox-ca",
                                         lumivex::testing::test_certificates().ca_file,
                                         "--dropbox-connect-timeout-ms",
                                         std::to_string(2 * kDropboxLimitMs),
                                         "--dropbox-send-timeout-ms",
                                         std::to_string(kDropboxLimitMs),
                                         "--dropbox-read-timeout-ms",
                                         std::to_string(kDropboxLimitMs),
                                         "--head-limit-ms",
                                         std::to_string(kHeadLimitMs),
                                         "--body-idle-limit-ms",
                                         std::to_string(kBodyIdleLimitMs),
                                         "--send-limit-ms",
                                         std::to_string(kSendLimitMs)};
  auto started = start_harness(harness_binary, work, args);
  if (!started) return 1;
  const Harness harness = *started;
  std::printf("harness %s (pid %d) on 127.0.0.1:%u; %d s of traffic\n", harness_binary.c_str(),
              harness.pid, harness.port, seconds);
  const ProcessUsage fresh = lumivex::test::process_usage(harness.pid);

  // The first replies: their shape is checked here, later ones must equal them.
  Setup setup;
  setup.port = harness.port;
  std::vector<std::string> problems;
  {
    KeepAlive first(harness.port);
    const Reply v = first.get("/volumes");
    const auto vj = nlohmann::json::parse(v.body, nullptr, false);
    if (v.status != 200 || !vj.is_object() || !vj["volumes"].is_array() ||
        vj["volumes"].size() != 1 || vj["volumes"][0].value("name", "") != "EOS_DIGITAL")
      problems.push_back("first /volumes: " + v.error + v.body);
    setup.volumes_reply = v.body;
    setup.sample_target = "/scan?root=" + sample_copy + "/DCIM";
    const Reply s = first.get(setup.sample_target);
    const auto sj = nlohmann::json::parse(s.body, nullptr, false);
    if (s.status != 200 || !sj.is_object() || !sj["files"].is_array() || sj["files"].empty())
      problems.push_back("first sample /scan: " + s.error + s.body.substr(0, 200));
    else
      setup.sample_files = sj["files"].size();
    setup.sample_reply = s.body;
    setup.synthetic_target = "/scan?root=" + synthetic_card + "/DCIM";
    const Reply c = first.get(setup.synthetic_target);
    const auto cj = nlohmann::json::parse(c.body, nullptr, false);
    std::size_t photos = 0;
    if (cj.is_object() && cj["files"].is_array())
      for (const auto& f : cj["files"])
        if (f.value("kind", "") == "photo" && f.contains("takenAt")) ++photos;
    if (c.status != 200 || photos != kSyntheticPhotos)
      problems.push_back(fmt::format("first synthetic /scan: {} photos with a date, {}{:.200}",
                                     photos, c.error, c.body));
    setup.synthetic_reply = c.body;
  }
  if (!problems.empty()) {
    for (const auto& p : problems) std::fprintf(stderr, "soak_bench: %s\n", p.c_str());
    ::kill(harness.pid, SIGKILL);
    ::waitpid(harness.pid, nullptr, 0);
    return 1;
  }
  std::printf("sample card: %zu media files (reply %zu bytes); synthetic card reply %zu bytes\n",
              setup.sample_files, setup.sample_reply.size(), setup.synthetic_reply.size());
  std::this_thread::sleep_for(1s);
  const ProcessUsage start = lumivex::test::process_usage(harness.pid);

  // The traffic, and a sampler of the harness's figures once a second that
  // also notices when the harness ends.
  Tally tally;
  std::atomic<bool> stop{false};
  std::atomic<bool> crashed{false};
  int crash_status = 0;
  std::vector<Sample> samples;
  std::mutex samples_mutex;
  const auto traffic_start = Clock::now();
  std::vector<std::thread> traffic;
  traffic.emplace_back([&] { keep_alive_traffic(setup, tally, stop); });
  traffic.emplace_back([&] { scan_traffic(setup, tally, stop); });
  traffic.emplace_back([&] { upload_traffic(setup, files, fake, tally, stop); });
  traffic.emplace_back([&] { malformed_traffic(setup, tally, stop); });
  traffic.emplace_back([&] { slow_client_traffic(setup, tally, stop); });
  std::thread sampler([&] {
    while (!stop) {
      int status = 0;
      if (::waitpid(harness.pid, &status, WNOHANG) == harness.pid) {
        crash_status = status;
        crashed = true;
        stop = true;
        return;
      }
      Sample s{seconds_since(traffic_start), lumivex::test::process_usage(harness.pid)};
      s.usage.descriptor_targets.clear();
      {
        std::lock_guard lock(samples_mutex);
        samples.push_back(std::move(s));
      }
      std::this_thread::sleep_for(1s);
    }
  });
  int last_report = 0;
  while (!stop && seconds_since(traffic_start) < seconds) {
    std::this_thread::sleep_for(200ms);
    const int now = static_cast<int>(seconds_since(traffic_start));
    if (now / 60 > last_report) {
      last_report = now / 60;
      std::lock_guard lock(samples_mutex);
      if (!samples.empty())
        std::printf("  %4d s: resident %.1f MiB, threads %d, descriptors %d, wrong replies %d\n",
                    now, static_cast<double>(samples.back().usage.rss_kib) / 1024.0,
                    samples.back().usage.threads, samples.back().usage.descriptors,
                    tally.wrong_count());
      std::fflush(stdout);
    }
  }
  stop = true;
  for (auto& t : traffic) t.join();
  sampler.join();
  const double traffic_seconds = seconds_since(traffic_start);

  bool failed = false;
  ProcessUsage end;
  double settled = 0;
  if (crashed) {
    std::printf("\nthe harness ended during the traffic: %s %d\n",
                WIFSIGNALED(crash_status) ? "signal" : "exit status",
                WIFSIGNALED(crash_status) ? WTERMSIG(crash_status) : WEXITSTATUS(crash_status));
    failed = true;
  } else {
    // Threads and descriptors back to their figures before the traffic.
    const auto stopped = Clock::now();
    do {
      end = lumivex::test::process_usage(harness.pid);
      if (end.threads <= start.threads && end.descriptors <= start.descriptors) break;
      std::this_thread::sleep_for(200ms);
    } while (Clock::now() - stopped < 30s);
    settled = seconds_since(stopped);
  }
  tally.print();

  const double window = std::min(60.0, traffic_seconds / 4);
  std::int64_t first_peak = 0, last_peak = 0;
  {
    std::lock_guard lock(samples_mutex);
    first_peak = peak_rss(samples, 0, window);
    last_peak = peak_rss(samples, traffic_seconds - window, traffic_seconds + 1);
  }
  std::printf("\nharness figures (%.0f s of traffic):\n", traffic_seconds);
  print_usage("fresh, before any request", fresh);
  print_usage("start, after the first replies", start);
  if (!crashed) print_usage(fmt::format("end, {:.1f} s after the traffic", settled).c_str(), end);
  std::printf(
      "  resident peak of the first %.0f s %.1f MiB, of the last %.0f s %.1f MiB "
      "(bound: +%.0f MiB)\n",
      window, static_cast<double>(first_peak) / 1024.0, window,
      static_cast<double>(last_peak) / 1024.0, static_cast<double>(kGrowthBoundKiB) / 1024.0);

  if (!crashed) {
    if (end.threads > start.threads) {
      std::printf("FAIL: threads %d, %d at the start\n", end.threads, start.threads);
      failed = true;
    }
    if (end.descriptors > start.descriptors) {
      std::printf("FAIL: descriptors %d, %d at the start\n", end.descriptors, start.descriptors);
      for (const auto& t : end.descriptor_targets) std::printf("    %s\n", t.c_str());
      failed = true;
    }
  }
  if (last_peak > first_peak + kGrowthBoundKiB) {
    std::printf("FAIL: resident memory grew beyond the bound\n");
    failed = true;
  }
  if (tally.wrong_count() > 0) {
    std::printf("FAIL: %d wrong replies\n", tally.wrong_count());
    failed = true;
  }
  // SIGINT: the harness runs its leak check and exits.
  if (!crashed) {
    ::kill(harness.pid, SIGINT);
    int status = 0;
    const auto asked = Clock::now();
    while (::waitpid(harness.pid, &status, WNOHANG) == 0 && Clock::now() - asked < 120s)
      std::this_thread::sleep_for(100ms);
    if (Clock::now() - asked >= 120s) {
      ::kill(harness.pid, SIGKILL);
      ::waitpid(harness.pid, &status, 0);
      std::printf("FAIL: the harness did not end on SIGINT\n");
      failed = true;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("FAIL: the harness ended with %s %d after its leak check\n",
                  WIFSIGNALED(status) ? "signal" : "exit status",
                  WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      failed = true;
    }
  }
  const std::string reports = sanitizer_reports(harness);
  if (!reports.empty()) {
    std::printf("FAIL: sanitizer reports:\n%s\n", reports.c_str());
    failed = true;
  }
  const std::string harness_stderr = file_text(harness.stderr_path);
  if (failed && !harness_stderr.empty())
    std::printf("harness standard error:\n%.4000s\n", harness_stderr.c_str());
  std::printf("%s\n", failed ? "soak: FAILED"
                             : "soak: passed (no crash, no sanitizer report, "
                               "every reply as expected, no growth)");
  return failed ? 1 : 0;
}
