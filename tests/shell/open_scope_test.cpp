#include "shell/open_scope.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(OpenScope, DefaultPatternIsTheFixedText) {
  EXPECT_EQ(DEFAULT_OPEN_PATTERN, R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  EXPECT_EQ(DEFAULT_OPEN_PATTERN.size(), 42u);
}

TEST(OpenScope, DefaultPatternAcceptsAndRefuses) {
  auto scope = OpenScope::compile(DEFAULT_OPEN_PATTERN);
  ASSERT_TRUE(scope) << scope.error();
  struct Case {
    std::string address;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/", true},
      {"http://example.com", true},
      {"https://ab", true},
      {"mailto:someone@example.com", true},
      {"mailto:ab", true},
      {"tel:12345", true},
      {"tel:12", true},
      {"https://日本.example/", true},  // letters of any script are word characters
      {"https://é/", true},
      {"https://_x", true},
      {"https://١٢", true},  // Arabic-Indic digits
      {"https://a", false},  // one character after the slashes
      {"tel:1", false},
      {"mailto:a", false},
      {"https://", false},  // bare prefixes
      {"http://", false},
      {"mailto:", false},
      {"tel:", false},
      {"https://-example.com", false},  // a hyphen first
      {"https://a\n", false},           // "." stops at a line feed
      {"https://a\nb", false},
      {"https://ab\nc", true},  // "b" already follows the word character
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"HTTPS://example.com", false},   // case-sensitive
      {" https://example.com", false},  // anchored at the start
      {"javascript:alert(1)", false},
      {"", false},
      {std::string("https://a\xff\xfe"), false},  // not UTF-8: refused, no crash
      {std::string("https://\xc3"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope->matches(c.address), c.opens) << c.address;
  }
}

TEST(OpenScope, InvalidPatternIsAnError) {
  auto scope = OpenScope::compile("(unclosed");
  ASSERT_FALSE(scope);
  EXPECT_NE(scope.error().find("offset"), std::string::npos);
}

}  // namespace
}  // namespace lumivex::shell
