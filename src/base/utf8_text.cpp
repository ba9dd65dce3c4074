/*
 * Decodes UTF-8 one code point at a time using the lead-byte and first-continuation ranges of
 * well-formed UTF-8, and builds the lossy, checking and escaped forms on that decoder.
 * next_is_well_formed tells a real U+FFFD in the input from one returned for an ill-formed
 * subpart, so each caller copies well-formed sequences as they are and treats only the bytes of
 * ill-formed subparts specially.
 */
#include "base/utf8_text.h"

#include <fmt/format.h>

namespace lumivex {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Encodes cp in one to four bytes; 0xFFFD gives EF BF BD.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code point at bytes[pos] and whether it was well-formed; advances pos.
bool next_is_well_formed(std::string_view bytes, std::size_t& pos) {
  std::size_t start = pos;
  // A U+FFFD answer counts as well-formed only when it came from exactly the three bytes EF BF BD;
  // an ill-formed subpart such as F0 90 80 followed by 41 also consumes three bytes, so the bytes
  // themselves are compared.
  return next_code_point(bytes, pos) != kReplacement ||
         (pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD");
}

}  // namespace

char32_t next_code_point(std::string_view bytes, std::size_t& pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int need;
  // Narrowed below for the first continuation: E0 needs A0-BF (no overlong forms), ED needs 80-9F
  // (no surrogates), F0 needs 90-BF, F4 needs 80-8F (nothing above U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  char32_t cp;
  if (in(lead, 0xC2, 0xDF)) {
    need = 1;
    cp = lead & 0x1F;
  } else if (in(lead, 0xE0, 0xEF)) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kReplacement;
  }
  ++pos;
  for (int i = 0; i < need; ++i) {
    // On a bad or missing continuation pos stays at that byte, so it starts the next subpart: E2
    // 82 41 gives one U+FFFD for E2 82, then 41 is read.
    if (pos >= bytes.size() || !in(at(pos), lo, hi)) return kReplacement;
    cp = (cp << 6) | (at(pos) & 0x3F);
    ++pos;
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Copy runs of ASCII directly; decode the rest one code point at a time.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      // ASCII needs no decoding and is copied byte by byte.
      out.push_back(bytes[pos++]);
      continue;
    }
    std::size_t start = pos;
    if (next_is_well_formed(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      append_utf8(out, kReplacement);
    }
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!next_is_well_formed(bytes, pos)) return false;
  }
  return true;
}

std::string utf8_escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t start = pos;
    if (next_is_well_formed(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
      continue;
    }
    // Every byte of the ill-formed subpart is escaped; a lone C3 before 'A' gives "\xc3A".
    for (std::size_t i = start; i < pos; ++i) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(bytes[i]));
    }
  }
  return out;
}

}  // namespace lumivex
