// Operating-system error texts in the form "{description} (os error {number})".
// Pure and thread-safe.
#pragma once

#include <string>

namespace lumivex {

// The system's description of errno value `number`, then " (os error N)".
std::string os_error_text(int number);

}  // namespace lumivex
