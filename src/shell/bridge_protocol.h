// The page side of the page-to-native bridge and the form of its messages.
//
// Pages call window.__LUMIVEX_INTERNALS__.invoke(identifier, args), which
// POSTs the JSON arguments to BRIDGE_ENDPOINT + <identifier, percent-encoded>.
// The fixed "call:" before the identifier keeps every identifier (also "",
// "." and "..") one path segment that address parsing leaves as it is. The
// backend serves that scheme itself, so the engine, not
// the page, supplies what identifies the caller: the web view the request
// came from and the request's Origin header, which the engine sets to the
// origin of the calling frame's document and which no page script can set or
// change. Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace lumivex::shell {

inline constexpr std::string_view BRIDGE_SCHEME = "lumivex-ipc";
inline constexpr std::string_view BRIDGE_ENDPOINT = "lumivex-ipc://localhost/call:";

// Injected into every frame at document start, before any other script.
extern const std::string_view BRIDGE_SCRIPT;

// The command identifier from a bridge request address
// (BRIDGE_ENDPOINT + "plugin%3Ashell%7Copen" -> "plugin:shell|open"; it may be
// empty). Refuses other schemes, hosts and paths, a query or fragment, and
// bad percent escapes.
tl::expected<std::string, std::string> bridge_identifier(std::string_view request_uri);

// The page's arguments from a request body: JSON, or null when empty.
tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view body);

// The reply body: the value, or the error text, as JSON (invalid UTF-8
// replaced, so that any identifier echoed in an error is safe to send).
std::string bridge_reply_body(const nlohmann::json& value);

}  // namespace lumivex::shell
