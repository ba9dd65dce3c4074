#include "shell/json_reader.h"

#include <string>

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

nlohmann::json nlohmann_value(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// Every text gets the value, and the number kinds, that nlohmann/json gives,
// also where simdjson alone would refuse it or read it otherwise.
TEST(ReadJsonText, AcceptsWhatNlohmannAcceptsWithTheSameValues) {
  std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const std::string accepted[] = {
      "null",
      "true",
      "false",
      "0",
      "-0",
      "-0.0",
      "1.5e3",
      "  7 ",
      "9223372036854775807",
      "-9223372036854775808",
      "18446744073709551615",   // unsigned 64-bit
      "100000000000000000000",  // beyond 64 bits: a floating number
      "0.1",
      "1E-2",
      R"("")",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u00e9\ud83d\ude00")",
      "\"\xc3\xa9\"",
      R"([1,"two",[3],{"four":4}])",
      R"({"a":1,"a":2})",
      R"({"":{"b":[]}})",
      "[]",
      "{}",
      deep,
  };
  for (const auto& text : accepted) {
    SCOPED_TRACE(text.substr(0, 40));
    auto value = read_json_text(text);
    ASSERT_TRUE(value) << value.error();
    nlohmann::json expected = nlohmann_value(text);
    ASSERT_FALSE(expected.is_discarded());
    EXPECT_EQ(*value, expected);
    EXPECT_EQ(value->type(), expected.type());
    EXPECT_EQ(value->dump(), expected.dump());
  }
}

TEST(ReadJsonText, RefusesWhatIsNotJson) {
  const std::string refused[] = {
      "",
      " ",
      "{",
      "[1,]",
      "{\"a\":}",
      "01",
      "1.",
      ".5",
      "+1",
      "NaN",
      "'a'",
      "\"\t\"",
      "\"\xff\"",     // not UTF-8
      "\"\xc3\"",     // cut-off sequence
      R"("\ud800")",  // lone surrogate
      R"("\x41")",
      "[1] 2",
      "{\"a\":1}}",
      "tru",
      "nul",
      "1e400",
      std::string("\"a\0b\"", 5),
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_json_text(text));
    EXPECT_TRUE(nlohmann_value(text).is_discarded());
  }
  // nlohmann/json takes a NUL byte for the end of the text and keeps the
  // value before it; a NUL is refused all the same.
  using namespace std::string_literals;
  const std::string cut_at_nul[] = {
      "{}\0"s,
      "[1]\0garbage that is not json"s,
      "{\"a\":1} \0 } ] xx"s,
      "\"a\"\0\"b\""s,
  };
  for (const auto& text : cut_at_nul) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_json_text(text));
    EXPECT_FALSE(nlohmann_value(text).is_discarded());
  }
}

TEST(ReadJsonText, ReadsALargeStringWhole) {
  std::string payload(3 * 1024 * 1024, 'x');
  payload[12345] = '\xe6';  // one three-byte character in the middle
  payload[12346] = '\x97';
  payload[12347] = '\xa5';
  for (int round = 0; round < 2; ++round) {  // the reused parser, then again
    auto value = read_json_text(R"({"payload":")" + payload + R"(","n":1})");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["payload"], payload);
    EXPECT_EQ((*value)["n"], 1);
  }
  // Larger than the reused parser takes.
  std::string large(6 * 1024 * 1024, 'y');
  auto value = read_json_text("[\"" + large + "\"]");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)[0], large);
}

}  // namespace
}  // namespace lumivex::shell
