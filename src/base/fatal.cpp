#include "base/fatal.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/thread.h"

namespace lumivex {

void unrecoverable_stop(std::string_view message, SourceLocation where) {
  std::string_view name = current_thread_name();
  std::string report = fmt::format("thread '{}' stopped at {}:{}:\n{}\n",
                                   name.empty() ? std::string_view("<unnamed>") : name,
                                   where.file, where.line, message);
  // One write so that reports from two threads do not interleave.
  std::string_view rest = report;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  std::abort();
}

}  // namespace lumivex
