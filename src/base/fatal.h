// Unrecoverable stop: the one way a fatal failure ends the process.
//
// unrecoverable_stop() writes one report to standard error naming the calling
// thread, the source location of the failing step and the message, then aborts
// with SIGABRT. Nothing is unwound. Any thread may call it at any time.
#pragma once

#include <string_view>

namespace lumivex {

// Where a fatal step stands in the source. std::source_location is not usable
// with clang 14 on libstdc++ 12, so the compiler built-ins fill this instead.
struct SourceLocation {
  const char* file;
  unsigned line;

  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

[[noreturn]] void unrecoverable_stop(
    std::string_view message, SourceLocation where = SourceLocation::current());

}  // namespace lumivex
