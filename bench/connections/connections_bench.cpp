// Idle-connection benchmark: N idle keep-alive connections (default 10,000)
// held by the lumivex-ingest harness and by nginx with one worker, the best
// peer for this, in the same run. For each server: the time until all are
// accepted (batches of 100 below the listen backlog, each checked by a ping
// on a new connection), resident memory per held connection, /ping latency
// on new connections while they are held, and after they close the time
// until threads and resident memory are back within 5 MB of the idle
// figures (polled for up to 60 s).
//
// Then a run at a low descriptor limit (default 128, set on the running
// harness, and by worker_rlimit_nofile on the nginx worker; nginx's
// worker_connections is our cap, the limit less its reserve): M clients (default 200) that send
// nothing, then M idle keep-alive clients that each had a ping answered,
// and meanwhile the time a new connection's /ping takes (3 s at most each),
// and how long until the descriptors are back once the clients leave.
//
//   connections_bench [--connections N] [--pings N] [--no-nginx]
//                     [--low-limit N] [--low-clients M]   (--low-limit 0: no such run)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ingest_process.h"
#include "support/loopback_load.h"
#include "support/process_usage.h"
#include "support/temp_dir.h"

namespace {

using namespace lumivex::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Figures {
  double accept_ms = 0;
  double kib_per_connection = 0;
  double ping_p50_ms = 0;
  double ping_max_ms = 0;
  ProcessUsage idle, held, after;
  std::optional<double> recovered_ms;  // threads and memory back
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct LowLimitFigures {
  double ping_p50_ms = 0;
  double ping_max_ms = 0;
  int unanswered = 0;             // pings with no answer within 3 s
  int descriptors = 0;            // held by the server meanwhile
  int refused = 0;                // clients whose connect or ping failed
  std::optional<double> back_ms;  // descriptors back to the idle figure
};

// `clients` connections to `port` (idle keep-alive ones when `keep_alive`:
// each has a ping answered first), then `pings` pings on new connections,
// then all closed. `pid` serves `port` under a low descriptor limit.
LowLimitFigures measure_low_limit(std::uint16_t port, pid_t pid, std::size_t clients, int pings,
                                  bool keep_alive) {
  LowLimitFigures f;
  const int idle_descriptors = process_usage(pid).descriptors;
  std::vector<int> held;
  for (std::size_t i = 0; i < clients; ++i) {
    const int fd = connect_loopback(port);
    if (fd < 0 || (keep_alive && !ping_on_open_connection(fd, 3s))) ++f.refused;
    if (fd >= 0) held.push_back(fd);
  }
  std::vector<double> samples;
  for (int i = 0; i < pings; ++i) {
    auto took = ping_on_new_connection(port, 3s);
    if (!took) {
      ++f.unanswered;
      samples.push_back(3000);
      continue;
    }
    samples.push_back(took->count() / 1000.0);
  }
  std::sort(samples.begin(), samples.end());
  f.ping_p50_ms = samples[samples.size() / 2];
  f.ping_max_ms = samples.back();
  f.descriptors = process_usage(pid).descriptors;
  close_all(held);
  const auto closed = Clock::now();
  while (Clock::now() - closed < 10s) {
    if (process_usage(pid).descriptors <= idle_descriptors) {
      f.back_ms = ms(Clock::now() - closed);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  return f;
}

// Runs the measurement against `port`, whose serving process is `pid`.
std::optional<Figures> measure(std::uint16_t port, pid_t pid, std::size_t connections, int pings) {
  Figures f;
  if (!ping_on_new_connection(port)) return std::nullopt;
  std::this_thread::sleep_for(300ms);
  f.idle = process_usage(pid);
  std::vector<int> held;
  const auto start = Clock::now();
  if (!open_idle_connections(port, connections, held)) {
    std::fprintf(stderr, "connections_bench: opening connection %zu failed\n", held.size());
    close_all(held);
    return std::nullopt;
  }
  f.accept_ms = ms(Clock::now() - start);
  std::vector<double> samples;
  for (int i = 0; i < pings; ++i) {
    auto took = ping_on_new_connection(port);
    if (!took) {
      close_all(held);
      return std::nullopt;
    }
    samples.push_back(took->count() / 1000.0);
  }
  std::sort(samples.begin(), samples.end());
  f.ping_p50_ms = samples[samples.size() / 2];
  f.ping_max_ms = samples.back();
  std::this_thread::sleep_for(300ms);
  f.held = process_usage(pid);
  f.kib_per_connection =
      (static_cast<double>(f.held.rss_kib) - static_cast<double>(f.idle.rss_kib)) /
      static_cast<double>(connections);
  close_all(held);
  const auto closed = Clock::now();
  while (Clock::now() - closed < 60s) {
    f.after = process_usage(pid);
    if (f.after.threads <= f.idle.threads && f.after.rss_kib <= f.idle.rss_kib + 5 * 1024 &&
        f.after.descriptors <= f.idle.descriptors) {
      f.recovered_ms = ms(Clock::now() - closed);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  return f;
}

// nginx with one worker, holding connections for long, answering /ping
// with the harness's body. Its pids and port; it is stopped (and both
// processes reaped or killed) when the object goes.
struct Nginx {
  pid_t master = -1;
  pid_t worker = -1;
  std::uint16_t port = 0;

  Nginx() = default;
  Nginx(Nginx&& other) noexcept
      : master(std::exchange(other.master, -1)), worker(other.worker), port(other.port) {}
  Nginx& operator=(Nginx&&) = delete;
  ~Nginx() {
    if (master <= 0) return;
    ::kill(master, SIGTERM);  // fast shutdown: the master ends its worker
    for (int i = 0; i < 250; ++i) {
      if (::waitpid(master, nullptr, WNOHANG) == master) return;
      std::this_thread::sleep_for(20ms);
    }
    if (worker > 0) ::kill(worker, SIGKILL);
    ::kill(master, SIGKILL);
    ::waitpid(master, nullptr, 0);
  }
};

// A port that nothing on 127.0.0.1 uses now.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

pid_t only_child(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// `connections`: worker_connections; `descriptors`: worker_rlimit_nofile.
std::optional<Nginx> start_nginx(const std::string& dir, std::size_t connections,
                                 std::size_t descriptors) {
  Nginx nginx;
  nginx.port = free_port();
  if (nginx.port == 0) return std::nullopt;
  ::mkdir((dir + "/logs").c_str(), 0755);
  std::ofstream conf(dir + "/nginx.conf");
  conf << fmt::format(R"(worker_processes 1;
worker_rlimit_nofile {3};
daemon off;
pid {1}/nginx.pid;
error_log {1}/logs/error.log;
events {{ worker_connections {0}; }}
http {{
  access_log off;
  keepalive_timeout 300s;
  client_body_temp_path {1}/body;
  proxy_temp_path {1}/proxy;
  fastcgi_temp_path {1}/fastcgi;
  uwsgi_temp_path {1}/uwsgi;
  scgi_temp_path {1}/scgi;
  server {{
    listen 127.0.0.1:{2} backlog=128;
    location /ping {{
      default_type application/json;
      return 200 '{{"app":"lumivex-ingest","version":"1.2.4"}}';
    }}
  }}
}}
)",
                      connections, dir, nginx.port, descriptors);
  conf.close();
  nginx.master = ::fork();
  if (nginx.master == 0) {
    ::execlp("nginx", "nginx", "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), nullptr);
    std::_Exit(127);
  }
  for (int i = 0; i < 100; ++i) {
    if (ping_on_new_connection(nginx.port, 200ms)) {
      nginx.worker = only_child(nginx.master);
      if (nginx.worker > 0) return nginx;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;  // stopped on the way out
}

void print_row(const char* name, const Figures& f) {
  std::printf("%-15s %10.0f %9.2f %9.2f %9.2f %8lld %8lld %8lld %7d/%d/%d %10s\n", name,
              f.accept_ms, f.kib_per_connection, f.ping_p50_ms, f.ping_max_ms,
              static_cast<long long>(f.idle.rss_kib), static_cast<long long>(f.held.rss_kib),
              static_cast<long long>(f.after.rss_kib), f.idle.threads, f.held.threads,
              f.after.threads,
              f.recovered_ms ? fmt::format("{:.0f}", *f.recovered_ms).c_str() : "not in 60s");
}

void print_low_row(const char* name, const char* clients, const LowLimitFigures& f) {
  std::printf("%-15s %-16s %9.2f %9.2f %10d %8d %11d %10s\n", name, clients, f.ping_p50_ms,
              f.ping_max_ms, f.unanswered, f.refused, f.descriptors,
              f.back_ms ? fmt::format("{:.0f}", *f.back_ms).c_str() : "not in 10s");
}

// The same cap as the server's: the limit less a reserve of 32 (a quarter
// for small limits), so nginx drains its idle connections as we do.
std::size_t cap_below(std::size_t limit) { return limit - std::min<std::size_t>(32, limit / 4); }

// The low-limit run: both servers in turn, both kinds of clients each.
int run_low_limit(std::size_t limit, std::size_t clients, int pings, bool with_nginx) {
  std::printf("\ndescriptor limit %zu, %zu clients, %d pings on new connections meanwhile\n", limit,
              clients, pings);
  std::printf("%-15s %-16s %9s %9s %10s %8s %11s %10s\n", "server", "clients", "ping_p50",
              "ping_max", "unanswered", "refused", "descriptors", "back_ms");
  const std::pair<const char*, bool> kinds[] = {{"silent", false}, {"idle keep-alive", true}};
  LowLimitFigures ours[2], theirs[2];
  {
    TempDir volumes("lumivex-volumes");
    IngestProcess ingest({"--volumes-dir", volumes.path()});
    if (!ingest.started() || !limit_descriptors_of(ingest.pid(), limit) ||
        !ping_on_new_connection(ingest.port())) {
      std::fprintf(stderr, "connections_bench: lumivex-ingest did not start at the limit\n");
      return 1;
    }
    for (int k = 0; k < 2; ++k) {
      ours[k] = measure_low_limit(ingest.port(), ingest.pid(), clients, pings, kinds[k].second);
      print_low_row("lumivex-ingest", kinds[k].first, ours[k]);
    }
  }
  if (!with_nginx) return 0;
  TempDir nginx_dir("lumivex-bench-nginx");
  auto nginx = start_nginx(nginx_dir.path(), cap_below(limit), limit);
  // worker_rlimit_nofile sets the worker's limit (soft and hard) itself.
  if (!nginx) {
    std::fprintf(stderr, "connections_bench: nginx did not start at the limit\n");
    return 1;
  }
  for (int k = 0; k < 2; ++k) {
    theirs[k] = measure_low_limit(nginx->port, nginx->worker, clients, pings, kinds[k].second);
    print_low_row("nginx", kinds[k].first, theirs[k]);
  }
  for (int k = 0; k < 2; ++k) {
    std::printf("ratio ingest/nginx, %s: ping p50 %.2f, max %.2f\n", kinds[k].first,
                ours[k].ping_p50_ms / theirs[k].ping_p50_ms,
                ours[k].ping_max_ms / theirs[k].ping_max_ms);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t connections = 10000;
  int pings = 50;
  bool with_nginx = true;
  std::size_t low_limit = 128;
  std::size_t low_clients = 200;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--connections" && i + 1 < argc) {
      connections = std::stoul(argv[++i]);
    } else if (arg == "--pings" && i + 1 < argc) {
      pings = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--no-nginx") {
      with_nginx = false;
    } else if (arg == "--low-limit" && i + 1 < argc) {
      low_limit = std::stoul(argv[++i]);
    } else if (arg == "--low-clients" && i + 1 < argc) {
      low_clients = std::stoul(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: connections_bench [--connections N] [--pings N] [--no-nginx]\n"
                   "                         [--low-limit N] [--low-clients M]\n");
      return 2;
    }
  }
  if (!raise_descriptor_limit(connections + 1024)) {
    std::fprintf(stderr, "connections_bench: cannot raise the descriptor limit to %zu\n",
                 connections + 1024);
    return 1;
  }

  std::printf("%zu idle keep-alive connections, %d pings on new connections while held, load %s\n",
              connections, pings,
              [] {
                std::ifstream load("/proc/loadavg");
                std::string first;
                load >> first;
                return first;
              }()
                  .c_str());
  std::printf("%-15s %10s %9s %9s %9s %8s %8s %8s %13s %10s\n", "server", "accept_ms", "KiB/conn",
              "ping_p50", "ping_max", "rss_idle", "rss_held", "rss_aft", "threads i/h/a",
              "back_ms");

  TempDir volumes("lumivex-volumes");
  std::optional<Figures> ingest_figures;
  {
    IngestProcess ingest({"--volumes-dir", volumes.path()});
    if (!ingest.started()) {
      std::fprintf(stderr, "connections_bench: lumivex-ingest did not start\n");
      return 1;
    }
    ingest_figures = measure(ingest.port(), ingest.pid(), connections, pings);
    if (!ingest_figures) {
      std::fprintf(stderr, "connections_bench: lumivex-ingest failed the run\n");
      return 1;
    }
    print_row("lumivex-ingest", *ingest_figures);
  }
  if (with_nginx) {
    TempDir nginx_dir("lumivex-bench-nginx");
    auto nginx = start_nginx(nginx_dir.path(), connections + 256, connections + 256);
    if (!nginx) {
      std::fprintf(stderr, "connections_bench: nginx did not start\n");
      return 1;
    }
    auto nginx_figures = measure(nginx->port, nginx->worker, connections, pings);
    nginx.reset();
    if (!nginx_figures) {
      std::fprintf(stderr, "connections_bench: nginx failed the run\n");
      return 1;
    }
    print_row("nginx", *nginx_figures);
    std::printf(
        "ratio ingest/nginx: accept %.2f, KiB per connection %.2f, ping p50 %.2f, max %.2f\n",
        ingest_figures->accept_ms / nginx_figures->accept_ms,
        ingest_figures->kib_per_connection / std::max(0.01, nginx_figures->kib_per_connection),
        ingest_figures->ping_p50_ms / nginx_figures->ping_p50_ms,
        ingest_figures->ping_max_ms / nginx_figures->ping_max_ms);
  }
  if (low_limit == 0) return 0;
  return run_low_limit(low_limit, low_clients, std::min(pings, 20), with_nginx);
}
