/*
 * Tests how listener arguments are validated. is_event_name accepts only non-empty strings made of
 * ASCII letters, digits, '-', '/', ':' and '_'. The two readers take a named member of a command's
 * arguments and return either its value or an error text naming that member and the command. Both
 * readers run on every case, so each expected string shows how the two members fail independently
 * of each other.
 */
#include "shell/plugins/listener_args.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(ListenerArgs, EventNames) {
  // There is no rule for the first character: a lone digit or a name made only of punctuation is
  // accepted.
  const char* accepted[] = {"a",    "Z",       "0", "window:resized", "my-app/save_done",
                            "-/:_", "Az09-/:_"};
  for (const char* name : accepted) EXPECT_TRUE(is_event_name(name)) << name;
  // Whitespace, NUL, backslash and any byte outside ASCII are refused, as is any other
  // punctuation.
  const std::string refused[] = {
      "",     " ",     "a b", "a.b", "a*",  "é", "a\n", std::string(1, '\0'),
      "a\\b", "tab\t", "a+b", "a|b", "\xff"};
  for (const auto& name : refused) EXPECT_FALSE(is_event_name(name)) << name;
}

TEST(ListenerArgs, ReadersNameTheMemberAndTheCommand) {
  using nlohmann::json;
  auto read = [](const json& value) {
    CommandArgs args("listen", value);
    auto name = read_event_name(args, "event");
    auto handler = read_callback_number(args, "handler");
    return (name ? "ok:" + *name : name.error()) + " | " +
           (handler ? "ok:" + std::to_string(*handler) : handler.error());
  };
  const std::string rule =
      "expected an event name: non-empty, only ASCII letters, digits, `-`, `/`, `:` and `_`";
  const std::string number = "expected a callback number from __LUMIVEX_INTERNALS__.callback()";
  // A callback number must be a whole number from 1 to 9007199254740991. A float without a
  // fraction at that bound is accepted, while one past it, zero, a fraction or a numeric string
  // are refused. A missing member gets its own message. A non-object argument fails both readers
  // with the same text, which names no member.
  const std::pair<json, std::string> cases[] = {
      {{{"event", "e"}, {"handler", 1}}, "ok:e | ok:1"},
      {{{"event", "e"}, {"handler", 9007199254740991.0}}, "ok:e | ok:9007199254740991"},
      {{{"event", "e"}, {"handler", 9007199254740992u}},
       "ok:e | invalid args `handler` for command `listen`: " + number},
      {{{"event", "e"}, {"handler", 0}},
       "ok:e | invalid args `handler` for command `listen`: " + number},
      {{{"event", "e"}, {"handler", 1.5}},
       "ok:e | invalid args `handler` for command `listen`: " + number},
      {{{"event", ""}, {"handler", "1"}},
       "invalid args `event` for command `listen`: " + rule +
           " | invalid args `handler` for command `listen`: " + number},
      {{{"event", 3}},
       "invalid args `event` for command `listen`: expected a string | invalid args `handler` "
       "for command `listen`: missing, expected a whole number from 1 to 9007199254740991"},
      {json::array(),
       "invalid args for command `listen`: expected an object | invalid args for command "
       "`listen`: expected an object"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(read(value), expected) << value.dump();
}

}  // namespace
}  // namespace lumivex::shell
