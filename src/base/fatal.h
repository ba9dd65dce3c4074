// Unrecoverable stop: the one way a fatal failure ends the process.
//
// unrecoverable_stop() writes one report to standard error naming the calling
// thread, the source location of the failing step and the message, then aborts
// with SIGABRT. Nothing is unwound. Any thread may call it at any time.
#pragma once

#include <source_location>
#include <string_view>

namespace lumivex {

[[noreturn]] void unrecoverable_stop(
    std::string_view message, std::source_location where = std::source_location::current());

}  // namespace lumivex
