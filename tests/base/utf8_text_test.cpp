#include "base/utf8_text.h"

#include <gtest/gtest.h>

namespace lumivex {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(Utf8Lossy, MaximalSubpartsBecomeOneReplacementEach) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", R},
      {"\xc3", R},
      {"\xe2\x82", R},  // truncated three-byte sequence: one subpart
      {"\xe2\x82"
       "a",
       R + "a"},
      {"\xed\xa0\x80", R + R + R},          // surrogate: each byte on its own
      {"\xf4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xc0\xaf", R + R},                  // overlong
      {"\xe0\x80\xaf", R + R + R},
      {"\xf0\x9f\x93", R},
      // The Unicode standard's example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"\xef\xbf\xbd", R},
      // The standard's tables of maximal subparts: non-shortest forms,
      // surrogates, values above U+10FFFF and truncated sequences.
      {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", R + R + R + R + R + R + R + R + "A"},
      {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", R + R + R + R + R + R + R + R + "A"},
      {"\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", R + R + R + R + R + "A" + R + R + "B"},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", R + R + R + R + "A"},
      {"\xf0\x80\x80\x80", R + R + R + R},
      {"\xf5\x80", R + R},
      {"\x80", R},
      {"a\xf4\x8f\xbf", "a" + R},
      // Well-formed edges are kept as they are.
      {"\x7f", "\x7f"},
      {"\xc2\x80", "\xc2\x80"},
      {"\xdf\xbf", "\xdf\xbf"},
      {"\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"\xee\x80\x80", "\xee\x80\x80"},
      {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

TEST(Utf8Check, RefusesIllFormedBytesAndShowsThemEscaped) {
  struct Case {
    std::string in;
    bool valid;
    std::string shown;
  };
  const Case cases[] = {
      {"", true, ""},
      {"/home/ana", true, "/home/ana"},
      {"/home/J\xc3\xa9r\xc3\xb4me", true, "/home/J\xc3\xa9r\xc3\xb4me"},
      {"\xef\xbf\xbd", true, "\xef\xbf\xbd"},  // a real U+FFFD is well-formed
      {"\xf0\x9f\x93\x81", true, "\xf0\x9f\x93\x81"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"/home/\xff", false, "/home/\\xff"},
      {"/tmp/\xe2\x82/x", false, "/tmp/\\xe2\\x82/x"},  // truncated sequence
      {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},       // surrogate
      {"\xc0\xaf", false, "\\xc0\\xaf"},                // overlong
      {"caf\xc3", false, "caf\\xc3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.in), c.valid) << utf8_escaped(c.in);
    EXPECT_EQ(utf8_escaped(c.in), c.shown);
  }
}

}  // namespace
}  // namespace lumivex
