// Test support: what a running process holds, read from /proc/<pid>: open
// descriptors, threads and resident memory. For leak checks of the harness
// in end-to-end tests; callable from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace lumivex::test {

struct ProcessUsage {
  int descriptors = -1;       // entries of /proc/<pid>/fd
  int threads = -1;           // Threads: of /proc/<pid>/status
  std::int64_t rss_kib = -1;  // VmRSS: of /proc/<pid>/status
};

// -1 in every field that could not be read.
ProcessUsage process_usage(pid_t pid);

}  // namespace lumivex::test
