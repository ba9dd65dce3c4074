// The shell's error value: an owned error whose text the shell composes.
// Plain value, usable on any thread.
#pragma once

#include <string>

namespace lumivex::shell {

struct Error {
  std::string text;
};

}  // namespace lumivex::shell
