#include "main/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "base/descriptor_limit.h"
#include "base/thread.h"

namespace lumivex::app {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void reopen_closed_standard_streams() {
  int null_fd = -1;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (is_open(fd)) continue;
    if (null_fd < 0) {
      // The lowest free descriptor is `fd` itself, so the first open fills it.
      null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd < 0) std::abort();
      if (null_fd != fd && ::dup2(null_fd, fd) < 0) std::abort();
      continue;
    }
    if (::dup2(null_fd, fd) < 0) std::abort();
  }
  if (null_fd > STDERR_FILENO) ::close(null_fd);
}

void prepare_process() {
  reopen_closed_standard_streams();
  std::signal(SIGPIPE, SIG_IGN);
  // The companion holds a descriptor per connection: a low default soft
  // limit would let a few hundred idle clients shut the page out.
  (void)raise_descriptor_limit_to_hard();
  set_current_thread_name("main");
}

namespace {

[[gnu::constructor]] void at_process_start() { prepare_process(); }

}  // namespace
}  // namespace lumivex::app
