#include "shell/open_scope.h"

#include <string>
#include <vector>

#include <fmt/format.h>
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
      {"https://ab\nc", false},  // a line feed anywhere refuses, see below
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

// An opener reads its argument line by line: a control character or a Unicode
// line break after an admitted prefix must not carry a second address along.
TEST(OpenScope, RefusesControlCharactersAndLineSeparatorsAnywhere) {
  auto scope = OpenScope::compile(DEFAULT_OPEN_PATTERN);
  ASSERT_TRUE(scope) << scope.error();
  std::vector<std::string> refused_characters;
  for (int c = 0; c < 0x20; ++c) refused_characters.emplace_back(1, static_cast<char>(c));
  refused_characters.emplace_back("\x7f");          // DEL
  refused_characters.emplace_back("\xe2\x80\xa8");  // U+2028 LINE SEPARATOR
  refused_characters.emplace_back("\xe2\x80\xa9");  // U+2029 PARAGRAPH SEPARATOR
  for (const auto& character : refused_characters) {
    std::string shown;
    for (char byte : character) shown += fmt::format("{:02x} ", static_cast<unsigned char>(byte));
    for (const std::string& address :
         {"https://ok.example/" + character + "file:///etc/passwd",
          "https://ok.example/" + character, "mailto:someone" + character + "x",
          "tel:12" + character + "34", "https://ab" + character + character}) {
      EXPECT_FALSE(scope->matches(address)) << "bytes " << shown << "in " << address;
    }
  }
  // Neighbours of the refused characters, and escaped forms, stay accepted.
  const std::string accepted[] = {
      "https://ok.example/a b",             // space is the first character after the controls
      "https://ok.example/~",               // U+007E, just before DEL
      "https://ok.example/\xc2\x80",        // U+0080
      "https://ok.example/\xc2\x85",        // U+0085 NEXT LINE is no C0 control
      "https://ok.example/\xc2\xa0",        // U+00A0 NO-BREAK SPACE
      "https://ok.example/\xe2\x80\xa7",    // U+2027, just before the separators
      "https://ok.example/\xe2\x80\xaa",    // U+202A, just after them
      "https://ok.example/%0Afile:///etc",  // a percent-escaped line feed is plain text
      "mailto:someone@example.com?subject=a%0D%0Ab",
      "tel:5550100\xc2\xa0",  // a trailing U+00A0 after the digits
  };
  for (const auto& address : accepted) {
    EXPECT_TRUE(scope->matches(address)) << address;
  }
}

TEST(OpenScope, InvalidPatternIsAnError) {
  auto scope = OpenScope::compile("(unclosed");
  ASSERT_FALSE(scope);
  EXPECT_NE(scope.error().find("offset"), std::string::npos);
}

}  // namespace
}  // namespace lumivex::shell
