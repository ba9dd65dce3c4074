#include "shell/bridge_protocol.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(BridgeIdentifier, DecodesTheRequestPath) {
  struct Case {
    std::string uri;
    std::string identifier;
  };
  const Case accepted[] = {
      {"lumivex-ipc://localhost/call:plugin%3Ashell%7Copen", "plugin:shell|open"},
      {"lumivex-ipc://localhost/call:plugin:window|title", "plugin:window|title"},
      {"lumivex-ipc://localhost/call:do_something", "do_something"},
      {"lumivex-ipc://localhost/call:plugin%3A", "plugin:"},
      {"lumivex-ipc://localhost/call:a%20b%2f", "a b/"},
      {"lumivex-ipc://localhost/call:%E6%97%A5", "\xe6\x97\xa5"},
      {"lumivex-ipc://localhost/call:", ""},  // the page's own (empty) identifier
      {"lumivex-ipc://localhost/call:.", "."},
      {"lumivex-ipc://localhost/call:..", ".."},
  };
  for (const auto& c : accepted) {
    auto identifier = bridge_identifier(c.uri);
    ASSERT_TRUE(identifier) << c.uri << ": " << identifier.error();
    EXPECT_EQ(*identifier, c.identifier);
  }
  const char* refused[] = {
      "lumivex-ipc://localhost/",             // no call marker
      "lumivex-ipc://localhost/plugin:a|b",   // no call marker
      "lumivex-ipc://other/call:plugin:a|b",  // another host
      "https://localhost/call:plugin:a|b",    // another scheme
      "lumivex-ipc://localhost/call:a?b=1",   // query
      "lumivex-ipc://localhost/call:a#b",     // fragment
      "lumivex-ipc://localhost/call:a/b",     // more than one segment
      "lumivex-ipc://localhost/call:a%2",     // truncated escape
      "lumivex-ipc://localhost/call:a%zz",    // not hexadecimal
      "lumivex-ipc://localhost",
  };
  for (const char* uri : refused) EXPECT_FALSE(bridge_identifier(uri)) << uri;
}

TEST(BridgeIdentifier, RefusesAnIdentifierOver1KiBByItsLength) {
  const std::string endpoint(BRIDGE_ENDPOINT);
  auto escaped = [](int count) {  // "|" written as three address characters
    std::string text;
    for (int i = 0; i < count; ++i) text += "%7C";
    return text;
  };
  struct Case {
    std::string encoded;
    std::size_t length;   // of the decoded identifier
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {std::string(1024, 'a'), 1024, ""},
      {escaped(1024), 1024, ""},
      {std::string(1025, 'a'), 1025, identifier_too_long_text(1025)},
      {std::string(1021, 'a') + escaped(4), 1025, identifier_too_long_text(1025)},
      {std::string(32 * 1024 * 1024, 'a'), 0, identifier_too_long_text(32 * 1024 * 1024)},
      // Too short for its address length: only bad escapes do that.
      {std::string(3073, '%'), 0, "malformed percent escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded.substr(0, 16) + "... of " + std::to_string(c.encoded.size()));
    auto identifier = bridge_identifier(endpoint + c.encoded);
    if (c.refusal.empty()) {
      ASSERT_TRUE(identifier) << identifier.error();
      EXPECT_EQ(identifier->size(), c.length);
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
  EXPECT_FALSE(bridge_arguments("{not json"));
  EXPECT_FALSE(bridge_arguments(R"({"a":1} trailing)"));
}

TEST(BridgeReplyBody, WritesJsonAndReplacesInvalidUtf8) {
  EXPECT_EQ(bridge_reply_body(nullptr), "null");
  EXPECT_EQ(bridge_reply_body("Command x not found"), R"("Command x not found")");
  EXPECT_EQ(bridge_reply_body(std::string("bad \xff byte")), "\"bad \xef\xbf\xbd byte\"");
}

TEST(BridgeScript, DefinesTheInvokeEntryOnce) {
  std::string_view script = BRIDGE_SCRIPT;
  EXPECT_NE(script.find("__LUMIVEX_INTERNALS__"), std::string_view::npos);
  EXPECT_NE(script.find(BRIDGE_ENDPOINT), std::string_view::npos);
  EXPECT_NE(script.find("method: \"POST\""), std::string_view::npos);
  // Every call carries the field that a form cannot send.
  EXPECT_NE(script.find(fmt::format(R"("{}": "{}")", BRIDGE_CALL_HEADER, BRIDGE_CALL_HEADER_VALUE)),
            std::string_view::npos);
}

}  // namespace
}  // namespace lumivex::shell
