/*
 * Compiles glob patterns into token lists and matches labels against them, working on code points
 * rather than bytes. compile_glob decodes the pattern, folds runs of "*" into one token and parses
 * escapes and classes. matches decodes the label and walks it against the tokens with a single
 * back-track point.
 */
#include "shell/acl/glob_pattern.h"

#include <cstddef>

namespace lumivex::shell {
namespace {

// Decodes one UTF-8 code point at `at`; a byte that starts no valid sequence
// stands for itself.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // Continuation bytes, bytes from 0xF8 up and sequences cut off by the end of the text all take
  // this path and consume one byte.
  if (length <= 1 || at + length > text.size()) {
    ++at;
    return lead;
  }
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // C3 A9 the value starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) {
      ++at;
      return lead;
    }
    value = (value << 6) | (byte(at + k) & 0x3F);
  }
  at += length;
  return value;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) out += next_code_point(text, at);
  return out;
}

bool token_matches(const GlobPattern::Token& token, char32_t c) {
  using Kind = GlobPattern::Token::Kind;
  switch (token.kind) {
    case Kind::literal:
      return token.ch == c;
    case Kind::any_one:
      return true;
    case Kind::char_class: {
      bool inside = false;
      // negated flips membership: for "[!a-c]", 'b' is inside the class and so does not match.
      for (auto [low, high] : token.ranges) inside = inside || (c >= low && c <= high);
      return inside != token.negated;
    }
    // Stars are consumed by matches() itself and never reach this switch.
    case Kind::any_run:
      break;
  }
  return false;
}

}  // namespace

tl::expected<GlobPattern, std::string> compile_glob(std::string_view pattern) {
  using Token = GlobPattern::Token;
  using Kind = Token::Kind;
  GlobPattern compiled;
  compiled.text_ = std::string(pattern);
  std::u32string chars = code_points(pattern);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    Token token;
    if (c == U'*') {
      // Adjacent stars fold into one token, so back-tracking only ever needs one star position.
      if (!compiled.tokens_.empty() && compiled.tokens_.back().kind == Kind::any_run) continue;
      token.kind = Kind::any_run;
    } else if (c == U'?') {
      token.kind = Kind::any_one;
    } else if (c == U'\\') {
      if (++i == chars.size()) return tl::unexpected(std::string("pattern ends in an escape"));
      token.kind = Kind::literal;
      token.ch = chars[i];
    } else if (c == U'[') {
      token.kind = Kind::char_class;
      std::size_t j = i + 1;
      if (j < chars.size() && (chars[j] == U'!' || chars[j] == U'^')) {
        token.negated = true;
        ++j;
      }
      bool first = true;
      for (;; first = false) {
        if (j >= chars.size()) return tl::unexpected(std::string("unclosed character class"));
        // A "]" as the first member is literal, so "[]" needs a further "]" to close.
        if (chars[j] == U']' && !first) break;
        char32_t low = chars[j];
        // A "-" before "]" forms no range, so in "[a-]" both 'a' and '-' are members.
        if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
          token.ranges.emplace_back(low, chars[j + 2]);
          j += 3;
        } else {
          token.ranges.emplace_back(low, low);
          ++j;
        }
      }
      // i now rests on the closing "]", which the loop's ++i steps past.
      i = j;
    } else {
      token.kind = Kind::literal;
      token.ch = c;
    }
    compiled.tokens_.push_back(std::move(token));
  }
  return compiled;
}

bool GlobPattern::matches(std::string_view label) const {
  std::u32string text = code_points(label);
  // Greedy match with one back-track point: the last "*" seen.
  std::size_t t = 0, p = 0;
  std::size_t star_p = std::string::npos, star_t = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      star_p = p++;
      star_t = t;
    } else if (p < tokens_.size() && token_matches(tokens_[p], text[t])) {
      ++p;
      ++t;
    } else if (star_p != std::string::npos) {
      // On a mismatch the star absorbs one more character and matching restarts after it. For
      // "a*c" on "abc", the star takes "b" and then "c" matches.
      p = star_p + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  // The trailing stars skipped just above match the empty rest, so "ab*" matches "ab"; any other
  // leftover token means no match.
  return p == tokens_.size();
}

}  // namespace lumivex::shell
