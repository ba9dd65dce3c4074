// Card scan benchmark: /scan through the lumivex-ingest harness over HTTP,
// against a floor program that makes only the system calls any scanner needs
// (walk, stat, open, one 4 KiB read, close) and against exiftool -fast2
// reading the same dates. Also reports the harness's peak memory (VmHWM).
//
//   scan_bench [--photos N] [--videos N] [--runs N] [--card DIR] [--no-exiftool]
//
// The card (sparse 25 MB TIFF-structured photos with DateTime in IFD0 and
// DateTimeOriginal in the Exif IFD, plus videos) is generated in a temporary
// folder removed at the end of the run, or under DIR, whose path must contain
// "lumivex-fake-card"; a card under DIR is kept for later runs.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "support/temp_dir.h"
#include "synthetic_card.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// "what: the system's text for errno".
std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// The floor: the system calls any scanner makes, nothing else.
struct FloorCount {
  long files = 0;
  long bytes = 0;
};

bool photo_name(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && strcasecmp(dot, ".cr2") == 0;
}

void floor_walk(int dir_fd, FloorCount& count) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  char buffer[4096];
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child >= 0) floor_walk(child, count);
      continue;
    }
    ++count.files;
    if (!photo_name(name.c_str())) continue;
    int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    count.bytes += ::read(fd, buffer, sizeof buffer);
    ::close(fd);
  }
  ::closedir(dir);
}

// The harness as a child process, stopped (SIGTERM) and reaped when the
// object goes away, however main ends.
struct Harness {
  pid_t pid = -1;
  int port = 0;
  Harness() = default;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ~Harness() { stop(); }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

tl::expected<void, std::string> start_harness(Harness& harness, const char* binary) {
  int out[2];
  if (::pipe(out) != 0) return tl::unexpected(failed("pipe"));
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(binary, binary, "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  harness.pid = pid;
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(out[0]);
  auto colon = line.rfind(':');
  if (colon == std::string::npos) return tl::unexpected("harness start-up line: " + line);
  harness.port = std::atoi(line.c_str() + colon + 1);
  return {};
}

// One GET over a fresh connection; the whole reply (head and body).
tl::expected<std::string, std::string> http_get(int port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return tl::unexpected(failed("socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    auto refusal = failed("connect");
    ::close(fd);
    return tl::unexpected(refusal);
  }
  std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    auto refusal = failed("send");
    ::close(fd);
    return tl::unexpected(refusal);
  }
  std::string reply;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, n);
  ::close(fd);
  return reply;
}

// CPU seconds (user and system) that a process has used so far.
double process_cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::size_t pos = close + 2;
  while (pos < text.size()) {
    std::size_t space = text.find(' ', pos);
    if (space == std::string::npos) space = text.size();
    fields.push_back(text.substr(pos, space - pos));
    pos = space + 1;
  }
  // Fields 14 and 15 of the line (utime, stime) are 12 and 13 after the name.
  if (fields.size() < 13) return 0;
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double own_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

long vm_hwm_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int photos = 10000, videos = 200, runs = 5;
  bool exiftool = true;
  std::string card;  // empty: a card of this run, removed at its end
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--photos" && i + 1 < argc)
      photos = std::atoi(argv[++i]);
    else if (a == "--videos" && i + 1 < argc)
      videos = std::atoi(argv[++i]);
    else if (a == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (a == "--card" && i + 1 < argc)
      card = argv[++i];
    else if (a == "--no-exiftool")
      exiftool = false;
    else {
      std::fprintf(stderr,
                   "usage: %s [--photos N] [--videos N] [--runs N] [--card DIR] [--no-exiftool]\n",
                   argv[0]);
      return 2;
    }
  }
  const lumivex::test::TempDir run_folder("lumivex-scan-bench");
  if (card.empty()) {
    if (run_folder.path().empty()) {
      std::fprintf(stderr, "scan_bench: %s\n", failed("temporary folder").c_str());
      return 1;
    }
    card = run_folder / "lumivex-fake-card";
  }
  auto made = Clock::now();
  if (auto made_card = lumivex::bench::make_synthetic_card(card, photos, videos); !made_card) {
    std::fprintf(stderr, "scan_bench: %s\n", made_card.error().c_str());
    return 1;
  }
  std::printf("card: %s, %d photos (sparse %lld MiB each), %d videos; ready in %.1f s\n",
              card.c_str(), photos,
              static_cast<long long>(lumivex::bench::kSyntheticPhotoSize >> 20), videos,
              seconds_since(made));

  Harness harness;
  if (auto started = start_harness(harness, LUMIVEX_INGEST_BINARY); !started) {
    std::fprintf(stderr, "scan_bench: %s\n", started.error().c_str());
    return 1;
  }
  long hwm_start = vm_hwm_kib(harness.pid);
  const std::string root = card + "/DCIM";
  auto warm = http_get(harness.port, "/scan?root=" + root);  // warms the caches
  if (!warm) {
    std::fprintf(stderr, "scan_bench: %s\n", warm.error().c_str());
    return 1;
  }
  const std::string& reply = *warm;
  long hwm_one = vm_hwm_kib(harness.pid);
  std::size_t body_at = reply.find("\r\n\r\n");
  std::size_t body_size = body_at == std::string::npos ? 0 : reply.size() - body_at - 4;
  long listed = 0;
  for (std::size_t p = 0; (p = reply.find("\"kind\":", p)) != std::string::npos; ++p) ++listed;

  // Interleaved runs, so that both sides see the same machine load.
  std::vector<double> scan_times, floor_times, scan_cpu, floor_cpu;
  FloorCount count;
  for (int r = 0; r < runs; ++r) {
    double c = process_cpu_seconds(harness.pid);
    auto t = Clock::now();
    if (auto scanned = http_get(harness.port, "/scan?root=" + root); !scanned) {
      std::fprintf(stderr, "scan_bench: %s\n", scanned.error().c_str());
      return 1;
    }
    scan_times.push_back(seconds_since(t));
    scan_cpu.push_back(process_cpu_seconds(harness.pid) - c);
    c = own_cpu_seconds();
    t = Clock::now();
    count = FloorCount{};
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    floor_walk(fd, count);
    floor_times.push_back(seconds_since(t));
    floor_cpu.push_back(own_cpu_seconds() - c);
  }
  long hwm_end = vm_hwm_kib(harness.pid);
  harness.stop();

  double scan = median(scan_times), floor = median(floor_times);
  std::printf("/scan over HTTP: median %.1f ms of %d runs; %ld files listed, reply %zu bytes\n",
              scan * 1e3, runs, listed, body_size);
  std::printf("floor (walk, stat, open, 4 KiB read, close): median %.1f ms; %ld files\n",
              floor * 1e3, count.files);
  std::printf("scan / floor: %.3f wall (goal <= 1.25); CPU time %.1f ms / %.1f ms = %.3f\n",
              scan / floor, median(scan_cpu) * 1e3, median(floor_cpu) * 1e3,
              median(scan_cpu) / median(floor_cpu));
  std::printf("harness VmHWM: %ld KiB at start, %ld KiB after the first scan, %ld KiB after all\n",
              hwm_start, hwm_one, hwm_end);
  if (exiftool) {
    std::string command =
        "exiftool -fast2 -r -DateTimeOriginal -ModifyDate -j '" + root + "' > /dev/null 2>&1";
    auto t = Clock::now();
    int rc = std::system(command.c_str());
    double et = seconds_since(t);
    std::printf("exiftool -fast2: %.1f ms (exit %d); exiftool / scan: %.1f (goal >= 50)\n",
                et * 1e3, rc, et / scan);
  }
  return 0;
}
