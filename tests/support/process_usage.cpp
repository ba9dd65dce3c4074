/*
 * Reads the descriptor count and targets from /proc/<pid>/fd, and the thread count and VmRSS from
 * /proc/<pid>/status, into one ProcessUsage.
 */
#include "support/process_usage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace lumivex::test {

ProcessUsage process_usage(pid_t pid) {
  ProcessUsage usage;
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  int descriptors = 0;
  for (std::filesystem::directory_iterator it(proc / "fd", error), end; !error && it != end;
       it.increment(error)) {
    ++descriptors;
    std::error_code unreadable;
    usage.descriptor_targets.push_back(std::filesystem::read_symlink(it->path(), unreadable));
  }
  // Sorted so two snapshots can be compared entry by entry; the count is stored only when the
  // listing finished without error, otherwise it stays -1.
  std::sort(usage.descriptor_targets.begin(), usage.descriptor_targets.end());
  if (!error) usage.descriptors = descriptors;
  std::ifstream status(proc / "status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) usage.threads = std::stoi(line.substr(8));
    if (line.rfind("VmRSS:", 0) == 0) usage.rss_kib = std::stoll(line.substr(6));
  }
  return usage;
}

}  // namespace lumivex::test
