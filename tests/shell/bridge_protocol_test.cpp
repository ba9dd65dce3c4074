#include "shell/bridge_protocol.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

std::string repeated(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(CheckedIdentifier, PassesUpTo1KiBAndRefusesLongerOnesByTheirLength) {
  struct Case {
    SentIdentifier sent;
    std::string refusal;  // empty: accepted as sent
  };
  const Case cases[] = {
      {std::string("plugin:shell|open"), ""},
      {std::string(""), ""},
      {std::string(".."), ""},
      {std::string(1024, 'a'), ""},
      {std::string(1025, 'a'), identifier_too_long_text(1025)},
      // 1007 UTF-16 units ("é" is one) that are 2007 bytes: sent as text.
      {"plugin:" + repeated("\xc3\xa9", 1000), identifier_too_long_text(2007)},
      // The relay sends only the length of a longer one.
      {std::size_t{33554432}, identifier_too_long_text(33554432)},
  };
  for (const auto& c : cases) {
    auto identifier = checked_identifier(c.sent);
    if (c.refusal.empty()) {
      ASSERT_TRUE(identifier) << identifier.error();
      EXPECT_EQ(*identifier, std::get<std::string>(c.sent));
    } else {
      ASSERT_FALSE(identifier);
      EXPECT_EQ(identifier.error(), c.refusal);
    }
  }
  EXPECT_EQ(identifier_too_long_text(33554432),
            "Command identifier of 33554432 bytes is longer than 1024 bytes");
}

TEST(BridgeArguments, ParsesJsonOrNothing) {
  EXPECT_TRUE(bridge_arguments("")->is_null());
  EXPECT_EQ((*bridge_arguments(R"({"path":"tel:1"})"))["path"], "tel:1");
  EXPECT_EQ(bridge_arguments("{not json").error(), "arguments are not valid JSON");
  EXPECT_FALSE(bridge_arguments(R"({"a":1} trailing)"));
  // Valid arguments, then one byte past the limit: refused, never cut off.
  std::string oversized = R"({"path":"tel:777"})";
  oversized += std::string(MAX_ARGUMENT_BYTES - oversized.size(), ' ');
  EXPECT_TRUE(bridge_arguments(oversized));
  EXPECT_EQ(bridge_arguments(oversized + " ").error(), "arguments are larger than 16 MiB");
  EXPECT_EQ(arguments_too_large_text(), "arguments are larger than 16 MiB");
}

TEST(ReplyText, MarksTheOutcomeAndReplacesInvalidUtf8) {
  EXPECT_EQ(reply_text(nullptr), "1null");
  EXPECT_EQ(reply_text("1.2.4"), R"(1"1.2.4")");
  EXPECT_EQ(error_reply_text("Command x not found"), R"(0"Command x not found")");
  EXPECT_EQ(error_reply_text("bad \xff byte"), "0\"bad \xef\xbf\xbd byte\"");
}

TEST(BridgeScripts, NameTheEventsAndTheHandlerTheNativeSideUses) {
  std::string_view page = BRIDGE_SCRIPT;
  std::string_view relay = RELAY_SCRIPT;
  EXPECT_NE(page.find("__LUMIVEX_INTERNALS__"), std::string_view::npos);
  for (std::string_view script : {page, relay}) {
    EXPECT_NE(script.find(fmt::format("\"{}\"", CALL_EVENT)), std::string_view::npos);
    EXPECT_NE(script.find(fmt::format("\"{}\"", REPLY_EVENT)), std::string_view::npos);
  }
  EXPECT_NE(relay.find(fmt::format("handlers.{};", BRIDGE_HANDLER)),
            std::string_view::npos);
  EXPECT_NE(relay.find(fmt::format("MAX_IDENTIFIER = {};", MAX_IDENTIFIER_BYTES)),
            std::string_view::npos);
  EXPECT_NE(relay.find("MAX_BODY = 16 * 1024 * 1024;"), std::string_view::npos);
  EXPECT_EQ(page.find("messageHandlers"), std::string_view::npos);
}

}  // namespace
}  // namespace lumivex::shell
