/*
 * Tests the text format that carries page calls to the native side. call_message splits a message
 * into four lines: origin, seal, percent-encoded identifier, and a body line. The body line starts
 * with "=" for JSON, or is "#" when the arguments were too large; the body may also come as a
 * second text. It decodes the identifier and refuses one longer than 1024 bytes. bridge_arguments
 * then parses the body, and reply_text and error_reply_text frame the outcomes. The bridge scripts
 * are checked for the names and limits they share with the native side.
 */
#include "shell/bridge_protocol.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// Builds count copies of text, used for long runs of escapes such as 1024 "%7C".
std::string repeated(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(CallMessage, ReadsOriginIdentifierAndBody) {
  auto message =
      call_message("http://127.0.0.1:8000\nab12\nplugin%3Ashell%7Copen\n={\"path\":\"a\nb\"}");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->origin, "http://127.0.0.1:8000");
  EXPECT_EQ(message->seal, "ab12");
  EXPECT_EQ(message->identifier, "plugin:shell|open");
  EXPECT_EQ(message->body, "{\"path\":\"a\nb\"}");
  // Arguments too large to be sent.
  message = call_message("null\ns\nplugin:app|version\n#");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->origin, "null");
  EXPECT_FALSE(message->body);
  // An empty origin, seal, identifier and body are the caller's own.
  message = call_message("\n\n\n=");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->identifier, "");
  EXPECT_EQ(message->body, "");

  // Encoded identifiers with their decoded forms. The last two reach exactly the 1024-byte limit,
  // once as plain text and once as 3072 encoded characters.
  struct Case {
    std::string encoded;  // identifier as sent
    std::string identifier;
  };
  const Case identifiers[] = {
      {"plugin:window|title", "plugin:window|title"},
      {"a%20b%2f%0A", "a b/\n"},
      {"%E6%97%A5", "\xe6\x97\xa5"},
      {".", "."},
      {"..", ".."},
      {std::string(1024, 'a'), std::string(1024, 'a')},
      {repeated("%7C", 1024), std::string(1024, '|')},
  };
  for (const auto& c : identifiers) {
    auto read = call_message("o\ns\n" + c.encoded + "\n={}");
    ASSERT_TRUE(read) << c.encoded << ": " << read.error();
    EXPECT_EQ(read->identifier, c.identifier);
  }
}

TEST(CallMessage, RefusesLongIdentifiersByLengthAndMalformedMessages) {
  struct Case {
    std::string text;
    std::string refusal;
  };
  // The limit is on decoded bytes. 1021 letters plus four "%7C" decode to 1025 bytes, and
  // "plugin:" plus 1000 two-byte escapes decode to 7 + 2000 = 2007. A "#" identifier carries only
  // a length, which counts as a refusal only when it exceeds 1024; "#1024", an empty length or a
  // non-numeric length is malformed.
  const Case refused[] = {
      {"o\ns\n" + std::string(1025, 'a') + "\n={}", identifier_too_long_text(1025)},
      {"o\ns\n" + std::string(1021, 'a') + repeated("%7C", 4) + "\n={}",
       identifier_too_long_text(1025)},
      // "é" is two bytes: 1007 characters, 2007 bytes.
      {"o\ns\nplugin%3A" + repeated("%C3%A9", 1000) + "\n={}", identifier_too_long_text(2007)},
      // Only the length of a longer one is sent.
      {"o\ns\n#33554432\n={}", identifier_too_long_text(33554432)},
      {"o\ns\n#1024\n={}", "malformed bridge message"},
      {"o\ns\n#\n={}", "malformed bridge message"},
      {"o\ns\n#12x\n={}", "malformed bridge message"},
      // Too short for its length: only bad escapes do that.
      {"o\ns\n" + std::string(3073, '%') + "\n={}", "malformed percent escape"},
      {"o\ns\na%2\n={}", "malformed percent escape"},
      {"o\ns\na%zz\n={}", "malformed percent escape"},
      {"o\ns\nplugin:app|version\n{}", "malformed bridge message"},
      {"o\ns\nplugin:app|version", "malformed bridge message"},
      {"o\nplugin:app|version\n={}", "malformed bridge message"},  // no seal
      {"plugin:app|version", "malformed bridge message"},
      {"", "malformed bridge message"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto message = call_message(c.text);
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), c.refusal);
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
  // Pads with spaces to exactly MAX_ARGUMENT_BYTES, which JSON accepts as trailing whitespace, so
  // the text parses; one more space puts it one byte over.
  oversized += std::string(MAX_ARGUMENT_BYTES - oversized.size(), ' ');
  EXPECT_TRUE(bridge_arguments(oversized));
  EXPECT_EQ(bridge_arguments(oversized + " ").error(), "arguments are larger than 16 MiB");
  EXPECT_EQ(arguments_too_large_text(), "arguments are larger than 16 MiB");
}

TEST(ReplyText, MarksTheOutcomeAndReplacesInvalidUtf8) {
  // A leading "1" marks success and "0" failure; the rest is the JSON value, here null.
  EXPECT_EQ(reply_text(nullptr), "1null");
  EXPECT_EQ(reply_text("1.2.4"), R"(1"1.2.4")");
  EXPECT_EQ(error_reply_text("Command x not found"), R"(0"Command x not found")");
  // The invalid byte 0xff becomes the three-byte UTF-8 replacement character, so the reply stays
  // valid UTF-8.
  EXPECT_EQ(error_reply_text("bad \xff byte"), "0\"bad \xef\xbf\xbd byte\"");
}

TEST(CallMessage, LargeArgumentsMayComeAsASecondText) {
  std::string body = R"({"x":")" + std::string(70000, 'y') + "\n\"}";
  // The head ends in "=" with nothing after it. The body, 70000 characters with its own embedded
  // newline, comes as the second argument and is returned unchanged.
  auto message = call_message("http://a\ns\nplugin%3Aapp%7Cversion\n=", body);
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->origin, "http://a");
  EXPECT_EQ(message->identifier, "plugin:app|version");
  ASSERT_TRUE(message->body);
  EXPECT_EQ(*message->body, body);
  // The head must end in "=" alone; its own refusals still hold.
  struct Case {
    std::string head;
    std::string error;
  };
  // "id=" lacks the newline before the marker and so has no body line at all.
  const Case refused[] = {
      {"o\ns\nid\n={}", "malformed bridge message"},
      {"o\ns\nid\n#", "malformed bridge message"},
      {"o\ns\nid\n", "malformed bridge message"},
      {"o\ns\nid=", "malformed bridge message"},
      {"o\ns\n%zz\n=", "malformed percent escape"},
      {"o\ns\n#2000\n=", "Command identifier of 2000 bytes is longer than 1024 bytes"},
  };
  for (const auto& c : refused) {
    auto read = call_message(c.head, "{}");
    ASSERT_FALSE(read) << c.head;
    EXPECT_EQ(read.error(), c.error) << c.head;
  }
}

TEST(BridgeScripts, NameTheEventsAndHandlersTheNativeSideUses) {
  std::string_view page = BRIDGE_SCRIPT;
  std::string_view relay = RELAY_SCRIPT;
  EXPECT_NE(page.find("__LUMIVEX_INTERNALS__"), std::string_view::npos);
  // Each event name must appear quoted in both the page script and the relay.
  for (std::string_view script : {page, relay}) {
    for (std::string_view event : {SEAL_EVENT, SEAL_REQUEST_EVENT, REFUSAL_EVENT}) {
      EXPECT_NE(script.find(fmt::format("\"{}\"", event)), std::string_view::npos) << event;
    }
  }
  EXPECT_NE(page.find(fmt::format("handlers.{};", BRIDGE_HANDLER)), std::string_view::npos);
  EXPECT_NE(relay.find(fmt::format("handlers[\"{}\"];", SEAL_HANDLER)), std::string_view::npos);
  // The script's identifier limit must equal MAX_IDENTIFIER_BYTES, and its encoded limit three
  // times that, the most one byte grows under percent-encoding.
  EXPECT_NE(page.find(fmt::format("MAX_ENCODED_IDENTIFIER = 3 * {};", MAX_IDENTIFIER_BYTES)),
            std::string_view::npos);
  EXPECT_NE(page.find(fmt::format("MAX_IDENTIFIER = {};", MAX_IDENTIFIER_BYTES)),
            std::string_view::npos);
  EXPECT_NE(page.find("MAX_BODY = 16 * 1024 * 1024;"), std::string_view::npos);
  EXPECT_NE(page.find(fmt::format("SPLIT_BODY = {};", SPLIT_BODY_CHARACTERS)),
            std::string_view::npos);
  // Only the relay's world asks for seals.
  EXPECT_EQ(page.find(SEAL_HANDLER), std::string_view::npos);
}

TEST(BridgeScripts, TheRelayIsCalledWithTheAdmissibleOrigins) {
  std::string relay(RELAY_SCRIPT);
  // relay_script appends a call of the relay with the origins as a JSON array, or with null when
  // none are given; an empty list gives "[]", not null.
  EXPECT_EQ(relay_script(std::nullopt), relay + "(null);\n");
  EXPECT_EQ(relay_script(std::vector<std::string>{"https://app.example.test"}),
            relay + "([\"https://app.example.test\"]);\n");
  EXPECT_EQ(relay_script(std::vector<std::string>{}), relay + "([]);\n");
}

}  // namespace
}  // namespace lumivex::shell
