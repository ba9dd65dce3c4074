// Handing an address to the system's default handler.
//
// start_detached() starts `program` with the one argument, in a session of
// its own, with standard input, output and error on /dev/null, every signal
// at its default action and none blocked, as the child
// of a short-lived intermediate process, so that it is nobody's child here
// and needs no waiting for. Returns once the program has been executed, or
// the reason it could not be (also for an argument holding a NUL byte, which
// could not be passed whole). Callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::shell {

// The platform's opener: "/usr/bin/open" on macOS, xdg-open elsewhere.
std::string_view system_opener_program();

tl::expected<void, std::string> start_detached(const std::string& program,
                                               const std::string& argument);

}  // namespace lumivex::shell
