// Test support: a running process's threads, resident memory and open
// descriptors, read from /proc/<pid>. Any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace lumivex::test {

struct ProcessFigures {
  std::size_t threads = 0;
  std::size_t rss_kib = 0;  // VmRSS
  std::size_t fds = 0;
};

// All zero when the process is gone.
ProcessFigures read_process_figures(pid_t pid);

}  // namespace lumivex::test
