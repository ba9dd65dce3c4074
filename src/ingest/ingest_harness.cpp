// lumivex-ingest: the ingest companion alone, in the foreground, on the main
// thread, with developer options (see harness_options.h). It raises its own
// descriptor limit to the hard limit. Built with AddressSanitizer, it ends
// on SIGINT after a leak check, so that a soak run learns of leaks (SIGTERM
// ends it at once, as in every build).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/descriptor_limit.h"
#include "ingest/companion.h"
#include "ingest/harness_options.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_HARNESS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVEX_HARNESS_LEAK_CHECK 1
#endif
#endif
#if defined(LUMIVEX_HARNESS_LEAK_CHECK)
#include <pthread.h>
#include <sanitizer/lsan_interface.h>

#include <thread>
#endif

namespace {

#if defined(LUMIVEX_HARNESS_LEAK_CHECK)
// SIGINT is blocked here, before any other thread starts (they inherit the
// mask), and taken by a thread of its own: it runs the leak check, which
// reports and exits non-zero on a leak, and otherwise exits with 0.
void leak_check_on_interrupt() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  if (::pthread_sigmask(SIG_BLOCK, &interrupt, nullptr) != 0) return;
  std::thread([interrupt] {
    int signal_number = 0;
    if (::sigwait(&interrupt, &signal_number) != 0) return;
    __lsan_do_leak_check();
    std::_Exit(0);
  }).detach();
}
#endif

// As the application does at process start: standard streams that are not
// open go to /dev/null, so no socket can take their descriptors, and a write
// to a closed connection fails instead of ending the process.
void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd < 0) std::abort();
      if (null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Load tests and benchmarks hold thousands of connections: the harness
  // may use every descriptor its hard limit allows.
  (void)lumivex::raise_descriptor_limit_to_hard();
}

}  // namespace

int main(int argc, char** argv) {
  prepare_process();
#if defined(LUMIVEX_HARNESS_LEAK_CHECK)
  leak_check_on_interrupt();
#endif
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = lumivex::ingest::parse_harness_options(args);
  if (!options) {
    std::fprintf(stderr, "lumivex-ingest: %s\n%s", options.error().c_str(),
                 lumivex::ingest::HARNESS_USAGE.data());
    return 2;
  }
  if (options->help) {
    std::fputs(lumivex::ingest::HARNESS_USAGE.data(), stdout);
    return 0;
  }
  lumivex::ingest::run_ingest_companion(options->settings);
  // The companion returns only when it could not bind or stopped accepting.
  return 1;
}
