// libFuzzer target: what the bridge reads from a page, differentially.
// call_message() takes any text (or any two texts: the input split at its
// first NUL) without crashing, and whatever it accepts has a decoded
// identifier of at most 1024 bytes, and, from two texts, the second as body; the arguments reader
// gives exactly what nlohmann/json gives (same acceptance, same value, same number kinds), so the
// fast path can never change what a command receives. The one difference: nlohmann/json takes a
// NUL byte for the end of the text, and the reader refuses a text with a NUL anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge_protocol.h"
#include "shell/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto message = lumivex::shell::call_message(text)) {
    if (message->identifier.size() > lumivex::shell::MAX_IDENTIFIER_BYTES) std::abort();
  }
  if (auto split = text.find('\0'); split != std::string_view::npos) {
    std::string_view body = text.substr(split + 1);
    if (auto message = lumivex::shell::call_message(text.substr(0, split), body)) {
      if (message->identifier.size() > lumivex::shell::MAX_IDENTIFIER_BYTES) std::abort();
      if (!message->body || message->body->data() != body.data()) std::abort();
    }
  }
  auto fast = lumivex::shell::read_json_text(text);
  auto reference = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  const bool reference_accepts =
      !reference.is_discarded() && text.find('\0') == std::string_view::npos;
  if (fast.has_value() != reference_accepts) std::abort();
  if (fast && (fast->dump() != reference.dump() || *fast != reference)) std::abort();
  return 0;
}
