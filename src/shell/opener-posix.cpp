#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/os_error.h"
#include "shell/opener.h"

namespace lumivex::shell {
namespace {

// The program's file: itself when it names a path, else the first executable
// of that name on PATH.
tl::expected<std::string, int> resolve_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::string candidate = fmt::format("{}/{}", dir.empty() ? "." : dir, program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return tl::unexpected(ENOENT);
}

// Moves the error pipe to descriptor 3 and closes every descriptor above it:
// nothing of ours (sockets, the companion's listener) may live on in the
// opened program. Returns the pipe's new descriptor.
int close_inherited_descriptors(int pipe_fd) {
  if (pipe_fd != 3) {
    ::dup2(pipe_fd, 3);
    ::close(pipe_fd);
  }
  ::fcntl(3, F_SETFD, FD_CLOEXEC);
#ifdef __linux__
  if (::close_range(4, ~0U, 0) == 0) return 3;
#endif
  int last = static_cast<int>(::sysconf(_SC_OPEN_MAX));
  if (last < 0 || last > 65536) last = 65536;
  for (int fd = 4; fd < last; ++fd) ::close(fd);
  return 3;
}

// Every signal back to its default action, then nothing blocked: the
// application ignores SIGPIPE and its threads block signals of their own, and
// both would otherwise pass through exec to the opener and the browser it
// starts. Async-signal-safe.
void restore_default_signal_state() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    ::sigaction(signal, &default_action, nullptr);  // fails harmlessly for reserved numbers
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void report_and_exit(int pipe_fd, int error) {
  ssize_t ignored = ::write(pipe_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

std::string_view system_opener_program() {
#ifdef __APPLE__
  return "/usr/bin/open";
#else
  return "xdg-open";
#endif
}

tl::expected<void, std::string> start_detached(const std::string& program,
                                               const std::string& argument) {
  auto fail = [&](int error) {
    return tl::unexpected(fmt::format("failed to start {}: {}", program, os_error_text(error)));
  };
  // The program would see the argument only up to its first NUL byte, which
  // is not the address that was checked.
  if (argument.find('\0') != std::string::npos) {
    return tl::unexpected(
        fmt::format("failed to start {}: the argument holds a NUL byte", program));
  }
  auto file = resolve_program(program);
  if (!file) return fail(file.error());
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};

  int fds[2];
  if (::pipe(fds) != 0) return fail(errno);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);

  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return fail(error);
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::close(fds[0]);
    ::setsid();
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) report_and_exit(fds[1], errno);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) ::close(null_fd);
    int error_fd = close_inherited_descriptors(fds[1]);
    pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(error_fd, errno);
    if (grandchild > 0) ::_exit(0);
    restore_default_signal_state();
    ::execv(file->c_str(), argv.data());
    report_and_exit(error_fd, errno);
  }

  ::close(fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without data when the program was executed.
  int error = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof error)) return fail(error);
  return {};
}

}  // namespace lumivex::shell
