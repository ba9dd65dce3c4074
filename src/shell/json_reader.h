// Reading JSON text into a JSON value, fast for large texts: simdjson reads
// the text, and anything simdjson does not take (numbers beyond 64 bits,
// nesting deeper than it allows, or text that is not JSON) goes to
// nlohmann/json, which then decides, so the accepted texts and the values
// are exactly those of nlohmann/json (a repeated member name: the last one
// counts), except that a NUL byte, which nlohmann/json takes for the end of
// the text, is refused wherever it stands. Each thread keeps its own simdjson parser and input
// buffer, reused between calls for texts up to 4 MiB; callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace lumivex::shell {

// The value of `text`, or nlohmann/json's text for why it is not JSON.
tl::expected<nlohmann::json, std::string> read_json_text(std::string_view text);

}  // namespace lumivex::shell
