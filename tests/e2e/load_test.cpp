// The lumivex-ingest harness under connection load: many idle keep-alive
// connections, and slow and hostile clients beside a page that keeps
// calling. Bounds here are generous (a loaded two-core machine, sanitizer
// builds); bench/connections measures the figures.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/ingest_process.h"
#include "support/loopback_load.h"
#include "support/process_usage.h"
#include "support/temp_dir.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Polls until `done` holds or `limit` passed; whether it held.
template <class Done>
bool eventually(Done done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

TEST(Load, HoldsTenThousandIdleConnectionsAndComesBackToIdle) {
  constexpr std::size_t kIdle = 10000;
  ASSERT_TRUE(raise_descriptor_limit(kIdle + 512)) << "descriptor limit below " << kIdle + 512;
  TempDir volumes("lumivex-volumes");
  IngestProcess ingest({"--volumes-dir", volumes.path()});
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  ASSERT_TRUE(ping_on_new_connection(ingest.port()));
  std::this_thread::sleep_for(200ms);  // the ping's connection is closed
  const ProcessUsage idle = process_usage(ingest.pid());

  std::vector<int> held;
  const auto start = Clock::now();
  ASSERT_TRUE(open_idle_connections(ingest.port(), kIdle, held));
  const auto accepted = Clock::now() - start;
  std::chrono::microseconds slowest{0};
  for (int i = 0; i < 20; ++i) {
    auto ping = ping_on_new_connection(ingest.port());
    ASSERT_TRUE(ping) << "ping " << i << " while the connections are held";
    slowest = std::max(slowest, *ping);
  }
  const ProcessUsage busy = process_usage(ingest.pid());
  EXPECT_GE(busy.descriptors, idle.descriptors + static_cast<int>(kIdle));
  EXPECT_EQ(busy.threads, idle.threads);  // no thread per connection
  // Each held connection still serves.
  for (std::size_t i = 0; i < held.size(); i += 499) {
    ASSERT_TRUE(send_all(held[i], "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    pollfd p{held[i], POLLIN, 0};
    char buffer[512];
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_GT(::recv(held[i], buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(std::string(buffer, 12), "HTTP/1.1 200");
  }

  close_all(held);
  const auto closed = Clock::now();
  ProcessUsage after;
  EXPECT_TRUE(eventually(
      [&] {
        after = process_usage(ingest.pid());
        return after.descriptors <= idle.descriptors && after.threads == idle.threads;
      },
      60s));
  std::printf(
      "%zu idle connections accepted in %.0f ms; slowest of 20 pings meanwhile %.2f ms; "
      "RSS %lld KiB idle, %lld KiB held (%.2f KiB each), %lld KiB %.0f ms after closing; "
      "threads %d, %d, %d\n",
      kIdle, ms(accepted), slowest.count() / 1000.0, static_cast<long long>(idle.rss_kib),
      static_cast<long long>(busy.rss_kib),
      (static_cast<double>(busy.rss_kib) - static_cast<double>(idle.rss_kib)) / kIdle,
      static_cast<long long>(after.rss_kib), ms(Clock::now() - closed), idle.threads, busy.threads,
      after.threads);
  EXPECT_LT(accepted, 60s);
}

// True when the server has closed `fd` (end of stream or reset), without
// waiting.
bool closed_by_server(int fd) {
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST(Load, AtALowDescriptorLimitConnectionsWaitingForARequestMakeRoom) {
  constexpr std::size_t kLimit = 128;
  constexpr std::size_t kClients = 200;
  TempDir volumes("lumivex-volumes");
  IngestProcess ingest({"--volumes-dir", volumes.path()});
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  // As on a machine whose limit is low (the harness raised its own at start).
  ASSERT_TRUE(limit_descriptors_of(ingest.pid(), kLimit));
  ASSERT_TRUE(ping_on_new_connection(ingest.port()));
  std::this_thread::sleep_for(200ms);  // the ping's connection is closed
  const ProcessUsage idle = process_usage(ingest.pid());

  struct Case {
    const char* name;
    bool keep_alive;  // each has had a request answered, or none sent
  };
  for (const Case& c : {Case{"silent", false}, Case{"idle keep-alive", true}}) {
    SCOPED_TRACE(c.name);
    // A head on its way is a request in progress: never closed for room.
    int partial = connect_loopback(ingest.port());
    ASSERT_TRUE(send_all(partial, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    std::vector<int> held;
    for (std::size_t i = 0; i < kClients; ++i) {
      held.push_back(connect_loopback(ingest.port()));
      ASSERT_GE(held.back(), 0);
      if (c.keep_alive) {
        ASSERT_TRUE(ping_on_open_connection(held.back())) << "connection " << i;
      }
    }
    auto ping = ping_on_new_connection(ingest.port(), 3s);
    EXPECT_TRUE(ping) << "no /ping answer within 3 s";
    const ProcessUsage full = process_usage(ingest.pid());
    // Room was made from the longest idle on.
    EXPECT_TRUE(closed_by_server(held.front()));
    EXPECT_FALSE(closed_by_server(held.back()));
    ASSERT_TRUE(send_all(partial, "\r\n"));
    pollfd p{partial, POLLIN, 0};
    char buffer[512];
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_GT(::recv(partial, buffer, sizeof buffer, 0), 12);
    EXPECT_EQ(std::string(buffer, 12), "HTTP/1.1 200");
    ::close(partial);
    close_all(held);
    ProcessUsage after;
    EXPECT_TRUE(eventually(
        [&] {
          after = process_usage(ingest.pid());
          return after.descriptors <= idle.descriptors;
        },
        10s))
        << after.descriptors << " descriptors open, " << idle.descriptors << " before";
    std::printf(
        "%s: limit %d, %zu clients: new /ping answered in %.2f ms; %d descriptors held, %d "
        "idle\n",
        c.name, static_cast<int>(kLimit), kClients, ping ? ping->count() / 1000.0 : -1.0,
        full.descriptors, idle.descriptors);
  }
}

// One honest keep-alive connection that alternates GET /ping and GET /scan,
// reading each reply whole (both are small and framed by Content-Length).
class Page {
 public:
  Page(std::uint16_t port, std::string scan_target)
      : fd_(connect_loopback(port)), scan_(std::move(scan_target)) {}
  ~Page() { ::close(fd_); }

  // One request; its status, or 0 when no whole reply came within 10 s.
  int call(bool scan) {
    const std::string target = scan ? scan_ : "/ping";
    if (!send_all(fd_, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return 0;
    const auto deadline = Clock::now() + 10s;
    for (;;) {
      auto end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto length_at = pending_.find("Content-Length: ");
        if (length_at != std::string::npos && length_at < end) {
          std::size_t total = end + 4 + std::stoul(pending_.substr(length_at + 16));
          if (pending_.size() >= total) {
            int status = std::stoi(pending_.substr(9, 3));
            pending_.erase(0, total);
            return status;
          }
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return 0;
      char buffer[16384];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return 0;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string scan_;
  std::string pending_;
};

TEST(Load, SlowAndHostileClientsAreClosedByTheirLimitsWhileThePageIsServed) {
  constexpr std::size_t kEach = 1000;
  ASSERT_TRUE(raise_descriptor_limit(3 * kEach + 512));
  TempDir volumes("lumivex-volumes");
  TempDir card("lumivex-fake-card-load");
  ::mkdir((card / "DCIM").c_str(), 0755);
  ASSERT_TRUE(write_file(card / "DCIM/IMG_0001.CR2", std::string(64, 'x')));
  ASSERT_TRUE(write_file(card / "DCIM/MVI_0002.MP4", std::string(64, 'y')));
  IngestProcess ingest({"--volumes-dir", volumes.path(), "--head-limit-ms", "3000",
                        "--body-idle-limit-ms", "2000", "--send-limit-ms", "2000"});
  ASSERT_TRUE(ingest.started()) << ingest.stderr_text();
  const ProcessUsage start = process_usage(ingest.pid());

  // The page: keeps calling until the hostile clients are dealt with.
  std::atomic<bool> page_done{false};
  std::atomic<int> page_calls{0};
  std::atomic<int> page_failures{0};
  std::atomic<long> page_slowest_us{0};
  std::thread page_thread([&] {
    Page page(ingest.port(), "/scan?root=" + card.path() + "/DCIM");
    for (bool scan = false; !page_done; scan = !scan) {
      const auto begin = Clock::now();
      const int status = page.call(scan);
      const long took =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
      if (took > page_slowest_us) page_slowest_us = took;
      ++page_calls;
      if (status != 200) ++page_failures;
      std::this_thread::sleep_for(5ms);
    }
  });

  const std::string slow_head = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<int> slow, partial, deaf;
  for (std::size_t i = 0; i < kEach; ++i) {
    // A request head, one byte a second (the first byte now).
    slow.push_back(connect_loopback(ingest.port()));
    ASSERT_GE(slow.back(), 0);
    ASSERT_TRUE(send_all(slow.back(), slow_head.substr(0, 1)));
    // A body that stops part-way.
    partial.push_back(connect_loopback(ingest.port()));
    ASSERT_GE(partial.back(), 0);
    ASSERT_TRUE(send_all(partial.back(),
                         "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                         "application/json\r\nContent-Length: 200\r\n\r\n{\"path\":"));
    // Many pipelined requests, and no reply ever read.
    deaf.push_back(connect_loopback(ingest.port(), 4096));
    ASSERT_GE(deaf.back(), 0);
    std::string burst;
    for (int r = 0; r < 100; ++r) burst += "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(send_all(deaf.back(), burst));
  }
  const auto opened = Clock::now();

  // The dribbling goes on until the server has closed every one of them.
  std::int64_t peak_rss = 0;
  std::size_t sent = 1;
  ProcessUsage now;
  const bool all_closed = eventually(
      [&] {
        if (Clock::now() - opened >= std::chrono::seconds(sent) && sent < slow_head.size()) {
          for (int fd : slow) (void)send_all(fd, slow_head.substr(sent, 1));
          ++sent;
        }
        now = process_usage(ingest.pid());
        peak_rss = std::max(peak_rss, now.rss_kib);
        return now.descriptors <= start.descriptors + 1;  // the page's connection
      },
      60s);
  const auto took = Clock::now() - opened;
  page_done = true;
  page_thread.join();
  EXPECT_TRUE(all_closed) << now.descriptors << " descriptors open, " << start.descriptors
                          << " at the start";
  EXPECT_LT(sent, slow_head.size()) << "a slow head was completed";

  // Each slow head was cut off by the server.
  std::size_t cut = 0;
  for (int fd : slow) {
    char byte;
    ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++cut;
  }
  EXPECT_EQ(cut, kEach);
  // Each partial body got its answer before the close.
  std::size_t answered = 0;
  for (int fd : partial) {
    char buffer[64] = {};
    if (::recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT) > 0 &&
        std::string(buffer).rfind("HTTP/1.1 400 ", 0) == 0)
      ++answered;
  }
  EXPECT_EQ(answered, kEach);
  EXPECT_GT(page_calls.load(), 0);
  EXPECT_EQ(page_failures.load(), 0);
  // Memory is given back once the closing has settled (figures only: a
  // sanitizer's allocator keeps what it freed).
  ProcessUsage end;
  const auto closed = Clock::now();
  eventually(
      [&] {
        end = process_usage(ingest.pid());
        return end.rss_kib <= start.rss_kib + 5 * 1024;
      },
      10s);
  const auto settled = Clock::now() - closed;
  EXPECT_EQ(end.threads, start.threads);
  std::printf(
      "3 x %zu hostile clients closed %.0f ms after they started; page: %d calls, %d failed, "
      "slowest %.1f ms; RSS %lld KiB at the start, %lld KiB at the peak, %lld KiB %.0f ms "
      "after the last close; threads %d, %d\n",
      kEach, ms(took), page_calls.load(), page_failures.load(), page_slowest_us / 1000.0,
      static_cast<long long>(start.rss_kib), static_cast<long long>(peak_rss),
      static_cast<long long>(end.rss_kib), ms(settled), start.threads, end.threads);
  close_all(slow);
  close_all(partial);
  close_all(deaf);
}

}  // namespace
}  // namespace lumivex::test
