// Test support: what a running process holds, read from /proc/<pid>: open
// descriptors, threads and resident memory. For leak checks of the harness
// in end-to-end tests; callable from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivex::test {

struct ProcessUsage {
  int descriptors = -1;       // entries of /proc/<pid>/fd
  int threads = -1;           // Threads: of /proc/<pid>/status
  std::int64_t rss_kib = -1;  // VmRSS: of /proc/<pid>/status
  // What each descriptor names ("socket:[123]", a path, ...), sorted; for
  // telling which one is left over.
  std::vector<std::string> descriptor_targets;
};

// -1 in every field that could not be read.
ProcessUsage process_usage(pid_t pid);

}  // namespace lumivex::test
