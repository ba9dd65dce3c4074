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
// A call travels as text: from the page to the relay
// "<call number>\n<identifier, percent-encoded>\n<JSON arguments>", from
// the relay to the handler "<origin>\n<identifier>\n<body>" (see
// relay_message()), and the answer (reply_text()) back the same way, as
// "<call number>\n<answer>". Text crosses between script worlds without
// being copied. Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// One call as the relay sends it.
struct RelayMessage {
  std::string_view origin;          // of the calling frame's document
  std::string identifier;           // decoded
  std::optional<std::string_view> body;  // absent: larger than the limit, not sent
};

// Reads "<origin>\n<identifier>\n<body>". The identifier is
// percent-encoded, or "#" and its length in bytes when it is longer than
// MAX_IDENTIFIER_BYTES; the body is "=" and the JSON arguments, or "#" when
// they were too large to send. An identifier over MAX_IDENTIFIER_BYTES is
// refused with identifier_too_long_text(), measured without being decoded;
// bad escapes and other forms are refused too. The views point into `text`.
tl::expected<RelayMessage, std::string> relay_message(std::string_view text);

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
