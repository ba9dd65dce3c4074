#include "ingest/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace lumivex::ingest {
namespace {

// Expected output for one input string in each mode.
struct EscapeCase {
  std::string text;
  std::string reply;
  std::string header;
};

TEST(JsonWriter, StringEscapingInBothModes) {
  const EscapeCase cases[] = {
      {"plain", "\"plain\"", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")",
       R"("\u0000\u0001\u000b\u001f")"},
      {"a/b", "\"a/b\"", "\"a/b\""},
      {"\x7f", "\"\x7f\"", R"("\u007f")"},
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\"", R"("\u00e9t\u00e9")"},
      {"\xe2\x80\x94", "\"\xe2\x80\x94\"", R"("\u2014")"},
      {"\xf0\x9f\x93\xb7", "\"\xf0\x9f\x93\xb7\"", R"("\ud83d\udcf7")"},
      {"\x1b[0m\x0e", R"("\u001b[0m\u000e")", R"("\u001b[0m\u000e")"},
      {"~ ", "\"~ \"", "\"~ \""},
      {"\xc2\x80", "\"\xc2\x80\"", R"("\u0080")"},
      {"\xef\xbf\xbf", "\"\xef\xbf\xbf\"", R"("\uffff")"},
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", R"("\udbff\udfff")"},
      {"\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\"", R"("\ud800\udc00")"},
      // Ill-formed bytes become U+FFFD, escaped in the header mode.
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\"",
       R"("a\ufffdb")"},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", R"("\ufffd\ufffd\ufffd")"},
      {"", "\"\"", "\"\""},
  };
  // Both modes are run on every case.
  for (const auto& c : cases) {
    EXPECT_EQ(write_json(c.text, JsonTextMode::reply), c.reply) << c.text;
    EXPECT_EQ(write_json(c.text, JsonTextMode::header_argument), c.header) << c.text;
  }
}

TEST(JsonWriter, CompactSortedObjectsAndNumbers) {
  nlohmann::json value = {{"version", "1.2.4"}, {"app", "lumivex-ingest"}};
  EXPECT_EQ(write_json(value), R"({"app":"lumivex-ingest","version":"1.2.4"})");
  nlohmann::json mixed = {{"z", nlohmann::json::array({1, -2, true, false})},
                          {"B", std::uint64_t{18446744073709551615u}},
                          {"a", std::int64_t{-1000}}};
  EXPECT_EQ(write_json(mixed), R"({"B":18446744073709551615,"a":-1000,"z":[1,-2,true,false]})");
  EXPECT_EQ(write_json(nlohmann::json::object()), "{}");
  EXPECT_EQ(write_json(nlohmann::json::array()), "[]");
}

// Keys are ordered by raw bytes: "B" (0x42) precedes "a" (0x61), "a" precedes its extension
// "a\"b", and the key starting with 0xc3 sorts last. Nested objects are sorted too.
TEST(JsonWriter, KeysSortByBytesAndAreEscapedLikeValues) {
  nlohmann::json value = nlohmann::json::object();
  value["\xc3\xa9"] = 1;
  value["a"] = 2;
  value["B"] = 3;
  value["a\"b"] = 4;
  value["nested"] = {{"z", nlohmann::json::object()}, {"y", nlohmann::json::array({"\t"})}};
  EXPECT_EQ(write_json(value),
            "{\"B\":3,\"a\":2,\"a\\\"b\":4,\"nested\":{\"y\":[\"\\t\"],\"z\":{}},\"\xc3\xa9\":1}");
  EXPECT_EQ(write_json(value, JsonTextMode::header_argument),
            R"({"B":3,"a":2,"a\"b":4,"nested":{"y":["\t"],"z":{}},"\u00e9":1})");
}

// Integers at both int64 limits and large unsigned values print as full decimal digits, and
// booleans print as literals.
TEST(JsonWriter, IntegersInPlainDecimal) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {std::int64_t{0}, "0"},
      {std::int64_t{-1}, "-1"},
      {std::uint64_t{1700000000123}, "1700000000123"},
      {std::int64_t{INT64_MIN}, "-9223372036854775808"},
      {std::int64_t{INT64_MAX}, "9223372036854775807"},
      {true, "true"},
      {false, "false"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(write_json(value), text);
}

}  // namespace
}  // namespace lumivex::ingest
