#include "shell/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivex::shell {
namespace {

TEST(Utf8Text, AcceptsWellFormedTextOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"DP-1", true},
      {"\xc3\xa9", true},              // é
      {"\xe2\x82\xac", true},          // €
      {"\xf0\x9f\x93\xb7", true},      // 📷
      {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
      {std::string("a\0b", 3), true},  // NUL is a character
      {"\xc3", false},                 // cut short
      {"\xe2\x82", false},
      {"\x80", false},      // a lone continuation byte
      {"\xc0\xaf", false},  // overlong
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"ok\xe2\x28\xa1", false},  // a bad continuation byte
  };
  for (const auto& [bytes, expected] : cases) {
    std::string shown;
    for (unsigned char c : bytes) shown += std::to_string(c) + " ";
    EXPECT_EQ(is_utf8(bytes), expected) << shown;
  }
}

}  // namespace
}  // namespace lumivex::shell
