// Unrecoverable stop: the one way a fatal failure ends the process.
//
// unrecoverable_stop() writes one report to standard error naming the calling
// thread, the source location of the failing step and the message, then aborts
// with SIGABRT. Nothing is unwound. Any thread may call it at any time.
//
// allocation_failure() is the end of an allocation that cannot be had: the
// line "memory allocation of {} bytes failed" with the requested size, then
// SIGABRT. It allocates nothing itself. Any thread; the replaced global
// operator new (operator_new.cpp) calls it.
#pragma once

#include <cstddef>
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

[[noreturn]] void unrecoverable_stop(std::string_view message,
                                     SourceLocation where = SourceLocation::current());

[[noreturn]] void allocation_failure(std::size_t size);

}  // namespace lumivex
