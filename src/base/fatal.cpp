#include "base/fatal.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "base/thread.h"

namespace lumivex {
namespace {

void write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) break;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void unrecoverable_stop(std::string_view message, SourceLocation where) {
  std::string_view name = current_thread_name();
  std::string report = fmt::format("thread '{}' stopped at {}:{}:\n{}\n",
                                   name.empty() ? std::string_view("<unnamed>") : name, where.file,
                                   where.line, message);
  // One write so that reports from two threads do not interleave.
  write_all(report);
  std::abort();
}

void allocation_failure(std::size_t size) {
  // Put together on the stack, as there is no memory to be had for a string,
  // and written at once like every other report.
  constexpr std::string_view prefix = "memory allocation of ";
  constexpr std::string_view suffix = " bytes failed\n";
  char digits[24];
  char* first = std::end(digits);
  do {
    *--first = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  char line[prefix.size() + sizeof digits + suffix.size()];
  char* out = std::copy(prefix.begin(), prefix.end(), line);
  out = std::copy(first, std::end(digits), out);
  out = std::copy(suffix.begin(), suffix.end(), out);
  write_all(std::string_view(line, static_cast<std::size_t>(out - line)));
  std::abort();
}

}  // namespace lumivex
