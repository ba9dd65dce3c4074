// The page side of the page-to-native bridge and the form of its messages.
//
// Pages call window.__LUMIVEX_INTERNALS__.invoke(identifier, args), which
// POSTs the JSON arguments to BRIDGE_ENDPOINT + <identifier, percent-encoded>
// with the BRIDGE_CALL_HEADER field. An HTML form cannot send that field, so
// markup alone (a form whose action is the bridge) cannot call a command.
// The fixed "call:" before the identifier keeps every identifier (also "",
// "." and "..") one path segment that address parsing leaves as it is. The
// backend serves that scheme itself, so the engine, not
// the page, supplies what identifies the caller: the web view the request
// came from and the request's Origin header, which the engine sets to the
// origin of the calling frame's document and which no page script can set or
// change. Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace lumivex::shell {

inline constexpr std::string_view BRIDGE_SCHEME = "lumivex-ipc";
inline constexpr std::string_view BRIDGE_ENDPOINT = "lumivex-ipc://localhost/call:";
inline constexpr const char* BRIDGE_CALL_HEADER = "Lumivex-Call";
inline constexpr std::string_view BRIDGE_CALL_HEADER_VALUE = "1";

// The longest identifier that is decoded; the longest granted one is far
// shorter. A longer one is refused by its length, never echoed.
inline constexpr std::size_t MAX_IDENTIFIER_BYTES = 1024;

// Injected into every frame at document start, before any other script.
extern const std::string_view BRIDGE_SCRIPT;

// The command identifier from a bridge request address
// (BRIDGE_ENDPOINT + "plugin%3Ashell%7Copen" -> "plugin:shell|open"; it may be
// empty). Refuses other schemes, hosts and paths, a query or fragment, bad
// percent escapes, and an identifier longer than MAX_IDENTIFIER_BYTES, which
// is measured without being decoded.
tl::expected<std::string, std::string> bridge_identifier(std::string_view request_uri);

// "Command identifier of {} bytes is longer than 1024 bytes".
std::string identifier_too_long_text(std::size_t length);

// The page's arguments from a request body: JSON, or null when empty.
tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view body);

// The reply body: the value, or the error text, as JSON (invalid UTF-8
// replaced, so that any identifier echoed in an error is safe to send).
std::string bridge_reply_body(const nlohmann::json& value);

}  // namespace lumivex::shell
