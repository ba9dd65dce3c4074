// UTF-8 text from file-system and request bytes.
//
// Names on disk and decoded query values are arbitrary bytes; replies need
// UTF-8 text. Each maximal ill-formed subpart (the Unicode standard's
// "substitution of maximal subparts") becomes one U+FFFD, or, where a text
// must not be altered but only shown, is refused and shown with its bytes
// escaped. Pure, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex {

// The bytes read as UTF-8, ill-formed subparts replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the bytes are well-formed UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// The bytes for showing in a message: well-formed characters as they are,
// each byte of an ill-formed subpart as "\xNN" (lower-case hex).
std::string utf8_escaped(std::string_view bytes);

// Decodes one code point starting at bytes[pos]. Returns the code point (or
// U+FFFD for an ill-formed subpart) and advances pos past what it consumed.
// pos must be below bytes.size().
char32_t next_code_point(std::string_view bytes, std::size_t& pos);

}  // namespace lumivex
