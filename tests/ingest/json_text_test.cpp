/*
 * Checks write_json for strings in its two escaping modes, and for compact key-sorted objects.
 */
#include "ingest/json_text.h"

#include <gtest/gtest.h>

namespace lumivex::ingest {
namespace {

// One input string paired with its expected JSON text in reply mode and in header_argument mode.
struct EscapeCase {
  std::string text;
  std::string reply;
  std::string header;
};

TEST(JsonText, StringEscapingInBothModes) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_json(c.text, JsonTextMode::reply), c.reply) << c.text;
    EXPECT_EQ(write_json(c.text, JsonTextMode::header_argument), c.header) << c.text;
  }
}

// Output has no whitespace, and object keys come out sorted whatever the insertion order.
TEST(JsonText, CompactSortedObjectsAndNumbers) {
  nlohmann::json value = {{"version", "1.2.4"}, {"app", "lumivex-ingest"}};
  EXPECT_EQ(write_json(value), R"({"app":"lumivex-ingest","version":"1.2.4"})");
  nlohmann::json mixed = {{"z", nlohmann::json::array({1, -2, true, false})},
                          {"B", std::uint64_t{18446744073709551615u}},
                          {"a", std::int64_t{-1000}}};
  // The largest uint64 value is printed exactly, not as a floating-point number.
  EXPECT_EQ(write_json(mixed), R"({"B":18446744073709551615,"a":-1000,"z":[1,-2,true,false]})");
  EXPECT_EQ(write_json(nlohmann::json::object()), "{}");
  EXPECT_EQ(write_json(nlohmann::json::array()), "[]");
}

}  // namespace
}  // namespace lumivex::ingest
