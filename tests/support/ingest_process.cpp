/*
 * Starts the ingest harness or another program as a child with posix_spawn, takes its standard
 * output through a pipe and its standard error into a temporary file, and reaps it. IngestProcess
 * reads output up to the first line to learn the port and later drains what more is ready; stop()
 * sends SIGTERM, falls back to SIGKILL and caches the wait status. run_to_exit() reads output
 * until the pipe closes, then waits for the exit within what is left of the same timeout.
 */
#include "support/ingest_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lumivex::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kListeningPrefix = "[Ingest] companion listening on 127.0.0.1:";
constexpr auto kStopGrace = std::chrono::seconds(3);

std::string temp_file_path(int& fd) {
  const char* dir = std::getenv("TMPDIR");
  // mkstemp replaces the trailing XXXXXX in place and opens the file; an unset or empty TMPDIR
  // falls back to /tmp, and on failure fd is negative and the path empty.
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/lumivex-ingest-out-XXXXXX";
  fd = ::mkstemp(path.data());
  return fd < 0 ? std::string() : path;
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Spawned {
  pid_t pid = -1;
  int stdout_read = -1;
};

// Starts `binary` with stdin on /dev/null, stdout into a pipe (or onto
// `stdout_file`) and stderr into `stderr_fd`.
Spawned spawn(const std::string& binary, const std::vector<std::string>& args, int stderr_fd,
              const char* stdout_file = nullptr) {
  Spawned spawned;
  int pipe_fds[2];
  // The pipe is close-on-exec, so the child keeps only the copy put on descriptor 1 and end of
  // stream means the child closed its output; with stdout_file set nothing writes to the pipe, so
  // reading it ends at once.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return spawned;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_file) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  std::vector<std::string> argv_text;
  argv_text.push_back(binary);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the binary has to be named by its path.
  int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return spawned;
  }
  spawned.pid = pid;
  spawned.stdout_read = pipe_fds[0];
  return spawned;
}

// Reads what is available on `fd` into `out`, waiting at most `wait` for the
// first bytes. Returns false at end of stream.
bool read_available(int fd, std::string& out, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
  // A timeout or a poll error counts as no data yet, not as end of stream.
  if (ready <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

int wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, bool& exited) {
  auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Polls every 2 ms without blocking; a waitpid error other than EINTR, such as a child already
    // reaped, is treated as exited.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      exited = true;
      return status;
    }
    if (r < 0 && errno != EINTR) {
      exited = true;
      return status;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  exited = false;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

const char* ingest_binary() {
#ifdef LUMIVEX_INGEST_BINARY
  return LUMIVEX_INGEST_BINARY;
#else
  return "lumivex-ingest";
#endif
}

IngestProcess::IngestProcess(std::vector<std::string> extra_args,
                             std::chrono::milliseconds startup_timeout) {
  int stderr_fd = -1;
  stderr_path_ = temp_file_path(stderr_fd);
  if (stderr_fd < 0) return;
  std::vector<std::string> args = {"--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  Spawned spawned = spawn(ingest_binary(), args, stderr_fd);
  ::close(stderr_fd);
  pid_ = spawned.pid;
  stdout_fd_ = spawned.stdout_read;
  if (pid_ < 0) return;

  auto deadline = Clock::now() + startup_timeout;
  while (Clock::now() < deadline) {
    auto newline = stdout_.find('\n');
    if (newline != std::string::npos) {
      std::string_view line(stdout_.data(), newline);
      // Only the first line is checked: "...127.0.0.1:8123" gives port 8123, while a port of 0,
      // one above 65535 or any trailing character leaves port_ at 0, so started() is false.
      if (line.substr(0, kListeningPrefix.size()) == kListeningPrefix) {
        auto digits = line.substr(kListeningPrefix.size());
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size() && value > 0 &&
            value <= 65535) {
          port_ = static_cast<std::uint16_t>(value);
        }
      }
      return;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // End of stream before a full line means the child closed its output, so waiting longer cannot
    // help; the wait is at least 1 ms so poll never gets zero or a negative time.
    if (!read_available(stdout_fd_, stdout_, std::max(left, std::chrono::milliseconds(1)))) return;
  }
}

IngestProcess::~IngestProcess() {
  stop();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  if (!stderr_path_.empty()) ::unlink(stderr_path_.c_str());
}

std::string IngestProcess::url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void IngestProcess::drain_stdout(std::chrono::milliseconds wait) {
  if (stdout_fd_ < 0) return;
  // After each read a zero-time poll ends the loop once nothing more is ready, leaving the
  // descriptor open; only end of stream closes it.
  while (read_available(stdout_fd_, stdout_, wait)) {
    pollfd p{stdout_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
  }
  ::close(stdout_fd_);
  stdout_fd_ = -1;
}

std::string IngestProcess::stdout_text() {
  drain_stdout(std::chrono::milliseconds(0));
  return stdout_;
}

std::string IngestProcess::stderr_text() const {
  return stderr_path_.empty() ? std::string() : read_whole_file(stderr_path_);
}

int IngestProcess::stop() {
  // The cached status makes repeated calls, the destructor's included, return without signalling a
  // pid that was already reaped.
  if (wait_status_) return *wait_status_;
  if (pid_ < 0) return 0;
  ::kill(pid_, SIGTERM);
  bool exited = false;
  wait_status_ = wait_for_exit(pid_, kStopGrace, exited);
  // Draining after the exit picks up output the child wrote before it ended.
  drain_stdout(std::chrono::milliseconds(0));
  return *wait_status_;
}

ExitedRun run_ingest_to_exit(const std::vector<std::string>& args,
                             std::chrono::milliseconds timeout, const char* stdout_file) {
  return run_to_exit(ingest_binary(), args, timeout, stdout_file);
}

ExitedRun run_to_exit(const std::string& binary, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout, const char* stdout_file) {
  ExitedRun run;
  int stderr_fd = -1;
  std::string stderr_path = temp_file_path(stderr_fd);
  if (stderr_fd < 0) return run;
  Spawned spawned = spawn(binary, args, stderr_fd, stdout_file);
  ::close(stderr_fd);
  if (spawned.pid < 0) {
    ::unlink(stderr_path.c_str());
    return run;
  }
  // Read stdout until it closes (the child exited) or the time is up.
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!read_available(spawned.stdout_read, run.stdout_text,
                        std::max(left, std::chrono::milliseconds(1))))
      break;
  }
  // The wait gets only what the reading loop left of the timeout, so the whole run stays within
  // it.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  run.wait_status =
      wait_for_exit(spawned.pid, std::max(left, std::chrono::milliseconds(1)), run.exited_in_time);
  ::close(spawned.stdout_read);
  run.stderr_text = read_whole_file(stderr_path);
  ::unlink(stderr_path.c_str());
  return run;
}

}  // namespace lumivex::test
