// UTF-8 text from file-system and request bytes.
//
// Names on disk and decoded query values are arbitrary bytes; replies need
// UTF-8 text. Each maximal ill-formed subpart (the Unicode standard's
// "substitution of maximal subparts") becomes one U+FFFD. Pure, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex::ingest {

// The bytes read as UTF-8, ill-formed subparts replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes one code point starting at bytes[pos]. Returns the code point (or
// U+FFFD for an ill-formed subpart) and advances pos past what it consumed.
// pos must be below bytes.size().
char32_t next_code_point(std::string_view bytes, std::size_t& pos);

}  // namespace lumivex::ingest
