/*
 * Starts a private Xvfb and learns its display number from a pipe given as -displayfd. Xvfb keeps
 * the pipe's write end, and the parent reads the number byte by byte until a newline or a
 * deadline. name_ stays empty on any failure, and the destructor stops and reaps the server
 * whenever it was spawned.
 */
#include "e2e/app_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// The test process's environment is passed on to Xvfb unchanged.
extern char** environ;

namespace lumivex::test {

XvfbDisplay::XvfbDisplay(const std::string& screen) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0",
                                   screen, "-nolisten",  "tcp",   "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child must not keep the read end; otherwise the parent would see no end of file if Xvfb
  // exits early.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(fds[0]);
    return;
  }
  // Xvfb writes the display number and a newline once it accepts clients.
  std::string number;
  // The 15 s wait is spent in 200 ms polls; a timeout leaves name_ empty and started() false,
  // while pid_ stays set so the destructor still stops the server.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    if (::read(fds[0], &c, 1) != 1) break;
    if (c == '\n') {
      // For example, "99\n" gives ":99".
      name_ = ":" + number;
      break;
    }
    number += c;
  }
  ::close(fds[0]);
}

XvfbDisplay::~XvfbDisplay() {
  // A failed spawn left pid_ at -1, so there is nothing to stop.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace lumivex::test
