/*
 * Counts the entries of /proc/<pid>/task and /proc/<pid>/fd and reads VmRSS from
 * /proc/<pid>/status; a folder or file that cannot be read leaves its figure at 0.
 */
#include "support/process_figures.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace lumivex::test {
namespace {

std::size_t entries(const std::string& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

}  // namespace

ProcessFigures read_process_figures(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  ProcessFigures figures;
  figures.threads = entries(base + "/task");
  figures.fds = entries(base + "/fd");
  std::ifstream status(base + "/status");
  for (std::string line; std::getline(status, line);) {
    // For "VmRSS:   1234 kB", stoul skips the spaces and stops at the unit, giving 1234.
    if (line.rfind("VmRSS:", 0) == 0) figures.rss_kib = std::stoul(line.substr(6));
  }
  return figures;
}

}  // namespace lumivex::test
