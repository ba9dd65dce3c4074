#include "base/os_error.h"

#include <fmt/format.h>

#include <cstring>

namespace lumivex {

std::string os_error_text(int number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in buffer.
  const char* text = ::strerror_r(number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, number);
}

}  // namespace lumivex
