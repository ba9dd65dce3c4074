// JSON text of the companion's replies and of the Dropbox argument headers.
//
// Values are nlohmann::json; objects are std::map based, so members come out
// in ascending byte order of their keys. The text is compact. Strings must be
// UTF-8 (ill-formed bytes are written as U+FFFD). Two escaping modes:
//   reply            quote, backslash, \b \t \n \f \r, other controls as
//                    \u00xx; everything else (solidus, U+007F, non-ASCII)
//                    written as is;
//   header_argument  as reply, but every character from U+007F up as \uxxxx
//                    (lower-case hex, UTF-16 surrogate pairs above U+FFFF), so
//                    the text is printable ASCII.
// Writing cannot fail. Pure, thread-safe.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lumivex::ingest {

enum class JsonTextMode { reply, header_argument };

std::string write_json(const nlohmann::json& value, JsonTextMode mode = JsonTextMode::reply);

// Appends one JSON string literal (with its quotes) for UTF-8 text.
void append_json_string(std::string& out, std::string_view text, JsonTextMode mode);

}  // namespace lumivex::ingest
