// ASCII case-insensitive comparison of protocol words (header names, host
// names): only the letters A to Z are folded to a to z. Pure, thread-safe.
#pragma once

#include <string_view>

namespace lumivex::ingest {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace lumivex::ingest
