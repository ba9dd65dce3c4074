#include "main/process_start.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "base/thread.h"

namespace lumivex::app {
namespace {

std::string target_of(int fd) {
  char buffer[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// Runs `body` in a child process; true when the child exited with 0.
template <typename Body>
bool in_child(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProcessStart, ReopensClosedStandardStreamsOnDevNull) {
  EXPECT_TRUE(in_child([] {
    std::string error_target = target_of(STDERR_FILENO);
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    reopen_closed_standard_streams();
    return target_of(STDIN_FILENO) == "/dev/null" && target_of(STDOUT_FILENO) == "/dev/null" &&
           target_of(STDERR_FILENO) == error_target;
  }));
  EXPECT_TRUE(in_child([] {
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    reopen_closed_standard_streams();
    bool ok = target_of(STDIN_FILENO) == "/dev/null" && target_of(STDOUT_FILENO) == "/dev/null" &&
              target_of(STDERR_FILENO) == "/dev/null";
    // Writing to the reopened output succeeds.
    return ok && ::write(STDOUT_FILENO, "x", 1) == 1;
  }));
  EXPECT_TRUE(in_child([] {
    std::string before = target_of(STDOUT_FILENO);
    reopen_closed_standard_streams();  // nothing closed: nothing changes
    return target_of(STDOUT_FILENO) == before;
  }));
}

TEST(ProcessStart, IgnoresSigpipeAndNamesTheMainThread) {
  // The constructor has already run before main; run the steps again to be
  // independent of it.
  prepare_process();
  struct sigaction action {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  EXPECT_EQ(current_thread_name(), "main");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  EXPECT_EQ(::write(fds[1], "x", 1), -1);  // fails with EPIPE instead of ending the process
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

TEST(ProcessStart, RaisesTheSoftDescriptorLimitToTheHardLimit) {
  EXPECT_TRUE(in_child([] {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max < 128) return false;
    const rlim_t hard = files.rlim_max;
    files.rlim_cur = 64;  // as a default soft limit far below the hard one
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    prepare_process();
    return ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur == hard;
  }));
}

}  // namespace
}  // namespace lumivex::app
