/*
 * Checks Host header values. loopback_host_value splits one value into a host part and an optional
 * ":port" and compares the host, and host_allowed applies that check to every Host field.
 */
#include "ingest/host_check.h"

#include <algorithm>

#include "base/ascii.h"

namespace lumivex::ingest {
namespace {

bool is_port_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool loopback_host_value(std::string_view value) {
  std::string_view host = value;
  std::string_view after;
  if (!value.empty() && value.front() == '[') {
    auto close = value.find(']');
    if (close == std::string_view::npos) return false;
    // The host keeps its brackets, so it is compared with "[::1]" as written.
    host = value.substr(0, close + 1);
    after = value.substr(close + 1);
  } else {
    auto colon = value.find(':');
    if (colon != std::string_view::npos) {
      host = value.substr(0, colon);
      after = value.substr(colon);
    }
  }
  // An empty port passes, since all_of is true on empty text, so "localhost:" is accepted. An
  // unbracketed "::1" splits at its first colon and fails.
  if (!after.empty() && (after.front() != ':' || !is_port_text(after.substr(1)))) return false;
  return host == "127.0.0.1" || equals_ignoring_ascii_case(host, "localhost") || host == "[::1]";
}

bool host_allowed(const std::vector<http::HeaderField>& fields) {
  for (const auto& field : fields)
    if (equals_ignoring_ascii_case(field.name, "host") && !loopback_host_value(field.value))
      return false;
  return true;
}

}  // namespace lumivex::ingest
