/*
 * Checks that page_value_text writes compact one-line JSON with sorted object keys, escaped
 * control characters and exact large integers. Ill-formed UTF-8 becomes U+FFFD, and U+2028 passes
 * through unescaped.
 */
#include "shell/page_callbacks.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(PageValueText, WritesOneLineOfCompactJsonThePageCanRead) {
  struct Case {
    nlohmann::json value;
    std::string text;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {9007199254740993u, "9007199254740993"},
      {-0.5, "-0.5"},
      {"line\nbreak\r\x01", R"("line\nbreak\r\u0001")"},
      {{{"b", 1}, {"a", {true, "x"}}}, R"({"a":[true,"x"],"b":1})"},
      // Ill-formed UTF-8 is replaced rather than sent.
      {std::string("a\xff"), "\"a\xef\xbf\xbd\""},
      {"\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_value_text(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace lumivex::shell
