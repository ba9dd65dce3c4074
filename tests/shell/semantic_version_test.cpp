/*
 * Checks parse_semantic_version against the semantic versioning grammar. A version has three
 * numeric parts, then an optional dot-separated pre-release after "-" and optional build metadata
 * after "+". text() must rebuild exactly the input that was accepted.
 */
#include "shell/semantic_version.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(SemanticVersion, ParsesTheApplicationVersion) {
  auto version = parse_semantic_version("1.2.4");
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 2u);
  EXPECT_EQ(version->patch, 4u);
  EXPECT_TRUE(version->pre_release.empty());
  EXPECT_TRUE(version->build_metadata.empty());
  EXPECT_EQ(version->text(), "1.2.4");
}

TEST(SemanticVersion, AcceptedTexts) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  // Hyphens may appear inside identifiers, including an identifier made only of hyphens. Leading
  // zeros are allowed in an alphanumeric pre-release identifier such as "0a" and in build metadata
  // such as "001". Parts reach up to the largest 64-bit unsigned value.
  const Case cases[] = {
      {"0.0.0", 0, 0, 0, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0-0a", 1, 0, 0, {"0a"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0-rc-1+build-2", 1, 0, 0, {"rc-1"}, {"build-2"}},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = parse_semantic_version(c.text);
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->patch, c.patch);
    EXPECT_EQ(version->pre_release, c.pre);
    EXPECT_EQ(version->build_metadata, c.build);
    EXPECT_EQ(version->text(), c.text);
  }
}

TEST(SemanticVersion, RefusedTexts) {
  // Refused inputs include missing, empty or extra parts and leading zeros in numeric parts or
  // numeric pre-release identifiers. So are empty identifiers, a "-" or "+" with nothing after it,
  // a second "+", and prefixes or surrounding spaces. Characters outside letters, digits and
  // hyphen are refused, including non-ASCII bytes, as is a major part one past the 64-bit maximum.
  const char* cases[] = {
      "",
      "1",
      "1.2",
      "1.2.",
      "1..3",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-01",
      "1.2.3-a..b",
      "1.2.3-a.",
      "1.2.3-a$",
      "1.2.3+a+b",
      "1.2.3+a..b",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1.-2.3",
      "+1.2.3",
      "1.2.3-+b",
      "a.b.c",
      "18446744073709551616.0.0",
      "1.2.3-\xC3\xA9",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semantic_version(text));
  }
}

}  // namespace
}  // namespace lumivex::shell
