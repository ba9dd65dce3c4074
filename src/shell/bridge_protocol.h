// The page side of the page-to-native bridge and the form of its messages.
//
// Pages call window.__LUMIVEX_INTERNALS__.invoke(identifier, args). The page
// script (BRIDGE_SCRIPT, the page's own script world) hands the call to the
// relay (RELAY_SCRIPT) as a CALL_EVENT on the frame's window; the relay runs
// in BRIDGE_WORLD, a script world of its own that page scripts cannot reach,
// and posts the call to the script-message handler BRIDGE_HANDLER, which
// exists in that world only. The relay adds the origin of its frame's
// document as its own world sees it, so no page script can choose or change
// it, and a frame can only speak for itself: a page cannot post to the
// handler, nor dispatch events on the window of a frame of another origin.
// The answer goes back the same way, as a REPLY_EVENT.
//
// The relay's message is [origin, identifier, body]: the identifier is its
// text, or the number of its UTF-8 bytes when it is too long to be sent; the
// body is the JSON text of the arguments, or null when it is too large to
// be sent. The native side answers with reply_text(). Pure functions,
// callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace lumivex::shell {

inline constexpr const char* BRIDGE_WORLD = "lumivex-bridge";
inline constexpr const char* BRIDGE_HANDLER = "lumivex";
inline constexpr std::string_view CALL_EVENT = "lumivex-bridge-call";
inline constexpr std::string_view REPLY_EVENT = "lumivex-bridge-reply";

// The longest identifier that is looked at; the longest granted one is far
// shorter. A longer one is refused by its length, never echoed.
inline constexpr std::size_t MAX_IDENTIFIER_BYTES = 1024;
// The largest JSON text of arguments that a call may carry.
inline constexpr std::size_t MAX_ARGUMENT_BYTES = 16 * 1024 * 1024;

// Injected into every frame at document start, before any other script:
// BRIDGE_SCRIPT into the page's world, RELAY_SCRIPT into BRIDGE_WORLD.
extern const std::string_view BRIDGE_SCRIPT;
extern const std::string_view RELAY_SCRIPT;

// A command identifier as the relay sends it: the text, or only the length
// in bytes of one over MAX_IDENTIFIER_BYTES.
using SentIdentifier = std::variant<std::string, std::size_t>;

// The identifier, or identifier_too_long_text() for one over the limit.
tl::expected<std::string, std::string> checked_identifier(SentIdentifier identifier);

// "Command identifier of {} bytes is longer than 1024 bytes".
std::string identifier_too_long_text(std::size_t length);

// The page's arguments from the JSON text of a call: null when empty.
// Refuses text that is not JSON and text over MAX_ARGUMENT_BYTES.
tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view text);
// "arguments are larger than 16 MiB", for a body the relay did not send.
std::string arguments_too_large_text();

// The answer to one call as the relay hands it to the page: "1" and the
// value's JSON text, or "0" and the error text as JSON (invalid UTF-8
// replaced, so that any identifier echoed in an error is safe to send).
std::string reply_text(const nlohmann::json& value);
std::string error_reply_text(std::string_view message);

}  // namespace lumivex::shell
