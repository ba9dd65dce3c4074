/*
 * Tests compile_glob. A table of patterns and labels records which pairs match, and each compiled
 * pattern must give back its source text. A second test lists patterns that fail to compile.
 */
#include "shell/acl/glob_pattern.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

struct Case {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(GlobPattern, MatchTable) {
  // Matching is case-sensitive over the whole label. A * spans any run, including none, and ?
  // takes one whole character. Brackets take ! or ^ for negation, a trailing - or a leading ]
  // inside brackets is literal, and a backslash escapes the next character.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main ", false},
      {"main", " main", false},
      {"main", "mai", false},
      {"main", "main2", false},
      {"main", "", false},
      {"", "", true},
      {"", "main", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"**", "", true},
      {"m*n", "main", true},
      {"m*n", "mn", true},
      {"m*n", "mains", false},
      {"*a*b", "xaxb", true},
      {"*a*b", "xaxbx", false},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"[mw]ain", "wain", true},
      {"[mw]ain", "rain", false},
      {"[!m]ain", "main", false},
      {"[!m]ain", "rain", true},
      {"[^m]ain", "rain", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[a-]", "-", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"main-*", "main-2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.label);
    auto pattern = compile_glob(c.pattern);
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern->matches(c.label), c.matches);
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

TEST(GlobPattern, RefusedPatterns) {
  // Unclosed brackets and a trailing backslash are refused; a ] right after [ counts as a member,
  // so [] never closes.
  for (const char* pattern : {"[abc", "[", "[!", "[]", "abc\\"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(compile_glob(pattern));
  }
}

}  // namespace
}  // namespace lumivex::shell
