// HTTPS client: one POST with ordered header fields and a byte body, over a
// fresh TLS connection, HTTP/1.1 only.
//
// On the wire, after the request line: Host, User-Agent, Accept "*/*", the
// caller's fields in the order given, "accept-encoding: gzip", then
// Content-Length. No proxy is used (none from the environment either); the
// server is verified against the given root authorities only; redirects are
// followed up to 5 times (https targets only); a reply status of 400 or more
// is a failure whose body is not read.
//
// Failure texts (they never hold a header value):
//   "{address}: status code {status}[ (redirected from {first address})]"
//   "{address}: {kind}[: {detail}][: {description} (os error {number})]"
// with the kinds "Bad URL", "Dns Failed", "Connection Failed",
// "Too Many Redirects", "Bad Status", "Bad Header" and "Network Error". A
// reply that cannot be taken is a "Bad Status" when its status line is at
// fault and a "Bad Header" when a header line after it is.
// A send or read limit (time_limits.h) that runs out is a "Network Error"
// with the detail "Timeout was reached: nothing sent for N ms" or "...:
// nothing received for N ms".
//
// post() blocks the calling thread for the whole call; calls on different
// threads are independent (nothing is shared between calls).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "https_client/root_store.h"
#include "product/version.h"
#include "https_client/time_limits.h"

namespace lumivex::https {

struct HeaderField {
  std::string name;
  std::string value;
};

struct PostOptions {
  // PEM text of the root authorities that may vouch for the server.
  std::string_view root_authorities;
  // The same roots already parsed; when set, root_authorities is not read.
  // Saves parsing the whole set again for every connection.
  const RootStore* root_store = nullptr;
  // Keep the reply body (otherwise it is received and dropped).
  bool keep_body = false;
  TimeLimits limits;
};

// A reply with a status below 400.
struct Response {
  std::uint16_t status = 0;
  std::string body;  // decoded from gzip where the reply declares it; only with keep_body
  // Set when the status and headers arrived but the body could not be
  // received (or decoded) to its end: the client's failure text.
  std::optional<std::string> body_failure;
  bool body_timed_out = false;  // that failure was a time limit
};

// The User-Agent value of every call.
inline constexpr char kUserAgent[] = "lumivex-ingest/" LUMIVEX_VERSION_LITERAL;

tl::expected<Response, std::string> post(std::string_view url,
                                         const std::vector<HeaderField>& fields,
                                         std::string_view body, const PostOptions& options);

// True when every byte is a tab, a space or visible ASCII: the only values
// post() puts into a header field.
bool is_sendable_header_value(std::string_view value);

}  // namespace lumivex::https
