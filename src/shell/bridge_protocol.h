// The page side of the page-to-native bridge and the form of its messages.
//
// Pages call window.__LUMIVEX_INTERNALS__.invoke(identifier, args). The page
// script (BRIDGE_SCRIPT, in the page's own script world) posts each call as
// one text to the script-message handler BRIDGE_HANDLER, which answers it.
// The engine does not say which frame posted a message, and any frame can
// post to that handler, so each call carries its frame's origin with the
// seal of that origin (origin_seal.h). The seal comes from the relay
// (RELAY_SCRIPT), which runs in every frame in BRIDGE_WORLD, a script world
// of its own that page scripts cannot reach: it reads its document's origin
// there and asks SEAL_HANDLER, which exists in that world only, for the
// seal. It hands "<origin>\n<seal>" to the bridge script as a SEAL_EVENT,
// at once and whenever a SEAL_REQUEST_EVENT asks for it again. A frame thus
// holds the seal of its own origin only; a call with a wrong seal counts as
// one from an unknown remote page. A frame of an origin that can never be
// admitted (PermissionAuthority::admissible_origins()) gets no seal: the
// relay, which reads the origin where page scripts cannot change it, sends a
// REFUSAL_EVENT instead, at document start before any page script runs, and
// the bridge script then refuses every call with the native refusal texts
// without serialising or sending anything. Page scripts reach the handler through
// invoke() only: the bridge script takes the handler's own postMessage away
// in every frame before any page script runs (also in a frame just made), so
// that what invoke() does not send (a too long identifier, too large
// arguments) cannot be sent at all.
//
// A call is "<origin>\n<seal>\n<identifier>\n<body>" (see call_message()),
// or, for arguments over SPLIT_BODY_CHARACTERS, the same text without them
// and the arguments as a second text beside it. The answer is reply_text()
// or error_reply_text(). Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace lumivex::shell {

inline constexpr const char* BRIDGE_WORLD = "lumivex-bridge";
inline constexpr const char* BRIDGE_HANDLER = "lumivex";
inline constexpr const char* SEAL_HANDLER = "lumivex-seal";
inline constexpr std::string_view SEAL_EVENT = "lumivex-bridge-seal";
inline constexpr std::string_view SEAL_REQUEST_EVENT = "lumivex-bridge-seal-request";
inline constexpr std::string_view REFUSAL_EVENT = "lumivex-bridge-refused";

// The longest identifier that is looked at; the longest granted one is far
// shorter. A longer one is refused by its length, never echoed.
inline constexpr std::size_t MAX_IDENTIFIER_BYTES = 1024;
// The largest JSON text of arguments that a call may carry.
inline constexpr std::size_t MAX_ARGUMENT_BYTES = 16 * 1024 * 1024;
// Arguments of more characters than this go as a text of their own: joining
// them to the rest of the call would make the engine copy them once more.
inline constexpr std::size_t SPLIT_BODY_CHARACTERS = 64 * 1024;

// Injected into every frame at document start, before any other script:
// BRIDGE_SCRIPT into the page's world, relay_script() into BRIDGE_WORLD.
extern const std::string_view BRIDGE_SCRIPT;
// The relay, a function of the admissible origins (null: any).
extern const std::string_view RELAY_SCRIPT;
// The relay called with `admissible_origins` (none: any origin may be admitted).
std::string relay_script(const std::optional<std::vector<std::string>>& admissible_origins);

// One call as the bridge script sends it.
struct CallMessage {
  std::string_view origin;               // of the calling frame's document, as claimed
  std::string_view seal;                 // of that origin, as claimed
  std::string identifier;                // decoded
  std::optional<std::string_view> body;  // absent: larger than the limit, not sent
};

// Reads "<origin>\n<seal>\n<identifier>\n<body>". The identifier is
// percent-encoded, or "#" and its length in bytes when it is longer than
// MAX_IDENTIFIER_BYTES; the body is "=" and the JSON arguments, or "#" when
// they were too large to send. An identifier over MAX_IDENTIFIER_BYTES is
// refused with identifier_too_long_text(), measured without being decoded;
// bad escapes and other forms are refused too. The views point into `text`.
tl::expected<CallMessage, std::string> call_message(std::string_view text);
// Reads a call sent as two texts: `head` a call whose body is "=" alone,
// `body` its JSON arguments.
tl::expected<CallMessage, std::string> call_message(std::string_view head, std::string_view body);

// "Command identifier of {} bytes is longer than 1024 bytes".
std::string identifier_too_long_text(std::size_t length);

// The page's arguments from the JSON text of a call: null when empty.
// Refuses text that is not JSON and text over MAX_ARGUMENT_BYTES.
tl::expected<nlohmann::json, std::string> bridge_arguments(std::string_view text);
// "arguments are larger than 16 MiB", for a body that was not sent.
std::string arguments_too_large_text();

// The answer to one call: "1" and the value's JSON text, or "0" and the
// error text as JSON (invalid UTF-8 replaced, so that any identifier echoed
// in an error is safe to send).
std::string reply_text(const nlohmann::json& value);
std::string error_reply_text(std::string_view message);

}  // namespace lumivex::shell
