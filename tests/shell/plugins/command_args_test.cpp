/*
 * Tests CommandArgs, which reads typed members out of a command's JSON arguments and words each
 * refusal as "invalid args `member` for command `name`: ...". Each table test passes its cases to
 * check, which builds a reader for command "title" over each argument value and compares a
 * lambda's text rendering of the result with the expected string. The cases cover required and
 * optional strings, ranged integers, numbers, booleans, string lists, raw values, target labels,
 * byte lists, readings combined with all_of, and nested readers whose member names carry a dotted
 * prefix. A refusal tells three cases apart: a member that is missing or null, a member of the
 * wrong type, and an argument value that is not an object at all.
 */
#include "shell/plugins/command_args.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

using nlohmann::json;

// What each reader makes of one member value: "ok:<value>" or the refusal.
struct Case {
  // The whole argument value handed to the reader; it need not be an object.
  json args;
  // "ok:" followed by the value, "absent" for an optional member not given, or the refusal text.
  std::string expected;
};

// Read is any callable that takes a const CommandArgs& and returns a string; the streamed dump
// identifies the failing case.
template <class Read>
void check(const std::vector<Case>& cases, Read read) {
  for (const auto& c : cases) {
    // c.args stays alive in the vector for the whole loop, which matters because the reader keeps
    // a reference to its value rather than a copy.
    CommandArgs args("title", c.args);
    EXPECT_EQ(read(args), c.expected) << c.args.dump();
  }
}

// Success renders as "ok:" plus the value; failure renders as the bare error text.
std::string text(const ArgResult<std::string>& r) { return r ? "ok:" + *r : r.error(); }

TEST(CommandArgs, RequiredStrings) {
  // An empty string is accepted and extra members are ignored; a null member counts as missing; an
  // argument value that is not an object is refused before any member is looked at.
  check(
      {
          {{{"label", "main"}}, "ok:main"},
          {{{"label", ""}, {"other", 1}}, "ok:"},
          {{{"label", 5}}, "invalid args `label` for command `title`: expected a string"},
          {{{"label", json::array()}},
           "invalid args `label` for command `title`: expected a string"},
          {json::object(), "invalid args `label` for command `title`: missing, expected a string"},
          {{{"label", nullptr}},
           "invalid args `label` for command `title`: missing, expected a string"},
          {json(nullptr), "invalid args `label` for command `title`: missing, expected a string"},
          {json::array({"main"}), "invalid args for command `title`: expected an object"},
          {json("main"), "invalid args for command `title`: expected an object"},
      },
      [](const CommandArgs& a) { return text(a.string("label")); });
}

TEST(CommandArgs, OptionalMembersTreatNullAsAbsent) {
  check(
      {
          {json::object(), "absent"},
          {json(nullptr), "absent"},
          {{{"label", nullptr}}, "absent"},
          {{{"label", "x"}}, "ok:x"},
          {{{"label", true}}, "invalid args `label` for command `title`: expected a string"},
          {json(3), "invalid args for command `title`: expected an object"},
      },
      [](const CommandArgs& a) -> std::string {
        // The result holds an optional: an outer failure is a refusal, while an empty inner value
        // means the member was absent or null.
        auto r = a.optional_string("label");
        if (!r) return r.error();
        return *r ? "ok:" + **r : "absent";
      });
}

TEST(CommandArgs, WholeNumbersInRange) {
  // The bounds -5 and 10 are inclusive, and 10.0 counts as whole while 1.5 does not. The largest
  // 64-bit unsigned value is refused as out of range instead of wrapping round. The string "1"
  // gets the same range message, not a separate type message.
  check(
      {
          {{{"x", 0}}, "ok:0"},
          {{{"x", -5}}, "ok:-5"},
          {{{"x", 10.0}}, "ok:10"},
          {{{"x", 10}}, "ok:10"},
          {{{"x", 11}},
           "invalid args `x` for command `title`: expected a whole number from -5 to 10"},
          {{{"x", -6}},
           "invalid args `x` for command `title`: expected a whole number from -5 to 10"},
          {{{"x", 1.5}},
           "invalid args `x` for command `title`: expected a whole number from -5 to 10"},
          {{{"x", 18446744073709551615u}},
           "invalid args `x` for command `title`: expected a whole number from -5 to 10"},
          {{{"x", "1"}},
           "invalid args `x` for command `title`: expected a whole number from -5 to 10"},
          {json::object(),
           "invalid args `x` for command `title`: missing, expected a whole number from -5 to 10"},
      },
      [](const CommandArgs& a) -> std::string {
        // integer(name, low, high) puts the range into every refusal, including those for a
        // missing member.
        auto r = a.integer("x", -5, 10);
        return r ? "ok:" + std::to_string(*r) : r.error();
      });
}

TEST(CommandArgs, NumbersBooleansListsAndValues) {
  const json value = {{"n", 1.25},
                      {"b", false},
                      {"paths", json::array({"a", "b"})},
                      {"mixed", json::array({"a", 1})},
                      {"any", {{"k", 1}}}};
  CommandArgs args("join", value);
  // A number accepts 1.25, but false is not taken as a number, and 1.25 is not taken as a boolean
  // either.
  EXPECT_EQ(args.number("n").value(), 1.25);
  EXPECT_EQ(args.number("b").error(), "invalid args `b` for command `join`: expected a number");
  EXPECT_EQ(args.boolean("b").value(), false);
  EXPECT_EQ(args.boolean("n").error(), "invalid args `n` for command `join`: expected a boolean");
  // An optional boolean that is missing reads successfully as nullopt.
  EXPECT_EQ(args.optional_boolean("none").value(), std::nullopt);
  EXPECT_EQ(args.string_list("paths").value(), (std::vector<std::string>{"a", "b"}));
  // A single element that is not a string refuses the whole list.
  EXPECT_EQ(args.string_list("mixed").error(),
            "invalid args `mixed` for command `join`: expected an array of strings");
  // value accepts JSON of any type and returns it unchanged, yet still refuses a member that is
  // missing.
  EXPECT_EQ(args.value("any").value(), (json{{"k", 1}}));
  EXPECT_EQ(args.value("none").error(),
            "invalid args `none` for command `join`: missing, expected a value");
}

TEST(CommandArgs, TargetLabelIsTheMemberOrTheCallersOwnAmongTheKnownOnes) {
  const std::vector<std::string> known = {"main", "tools"};
  // target_label(kind, fallback, known) uses the label member when one is given, and the fallback
  // when it is absent or the arguments are null. Either way the result must be one of the known
  // labels, compared case-sensitively, so "Tools" fails. An empty string is a given label, not an
  // absent one. The kind word appears only in the not-found message.
  check(
      {
          {json::object(), "ok:main"},
          {json(nullptr), "ok:main"},
          {{{"label", "tools"}}, "ok:tools"},
          {{{"label", "Tools"}}, "window `Tools` not found"},
          {{{"label", ""}}, "window `` not found"},
          {{{"label", 1}}, "invalid args `label` for command `title`: expected a string"},
          {json::array(), "invalid args for command `title`: expected an object"},
      },
      [&](const CommandArgs& a) { return text(a.target_label("window", "main", known)); });
  const json empty = json::object();  // the reader keeps a reference to it
  CommandArgs none("title", empty);
  // The fallback is checked against the known labels too: "gone" is not among them, so the read
  // fails even with no label member, naming the kind passed in.
  EXPECT_EQ(text(none.target_label("webview", "gone", known)), "webview `gone` not found");
}

TEST(CommandArgs, ByteLists) {
  // Each byte is followed by a comma, so an empty array renders as just "ok:".
  auto bytes = [](const CommandArgs& args) -> std::string {
    auto r = args.byte_list("bytes");
    if (!r) return r.error();
    std::string out = "ok:";
    for (auto b : *r) out += std::to_string(b) + ",";
    return out;
  };
  const std::string refusal =
      "invalid args `bytes` for command `title`: expected an array of whole numbers from 0 to 255";
  // The bounds 0 and 255 are inclusive and 1.0 counts as whole. Values out of range, fractions,
  // strings, nulls, and a string in place of the array all share one refusal.
  check(
      {
          {{{"bytes", json::array({0, 255, 7})}}, "ok:0,255,7,"},
          {{{"bytes", json::array()}}, "ok:"},
          {{{"bytes", json::array({1.0})}}, "ok:1,"},
          {{{"bytes", json::array({256})}}, refusal},
          {{{"bytes", json::array({-1})}}, refusal},
          {{{"bytes", json::array({1.5})}}, refusal},
          {{{"bytes", json::array({"1"})}}, refusal},
          {{{"bytes", json::array({nullptr})}}, refusal},
          {{{"bytes", "AAEC"}}, refusal},
          {json::object(),
           "invalid args `bytes` for command `title`: missing, expected an array of whole numbers "
           "from 0 to 255"},
      },
      bytes);
}

// Readings taken together keep their values, or give the refusal of the first
// member that refuses, whichever others refuse too.
TEST(CommandArgs, ReadingsTakenTogether) {
  auto together = [](const CommandArgs& a) -> std::string {
    // all_of takes three results that have already been read. If any of them failed, it gives the
    // error of the earliest one in argument order; otherwise it gives a tuple of their values in
    // that order.
    auto read = all_of(a.string("label"), a.integer("x", 0, 9), a.optional_boolean("on"));
    if (!read) return read.error();
    // on is an optional boolean, so it has three states: absent, on or off.
    auto& [label, x, on] = *read;
    return fmt::format("ok:{}/{}/{}", label, x, on ? (*on ? "on" : "off") : "absent");
  };
  check(
      {
          {{{"label", "main"}, {"x", 3}}, "ok:main/3/absent"},
          {{{"label", "main"}, {"x", 3}, {"on", true}}, "ok:main/3/on"},
          {{{"label", 1}, {"x", 3}}, "invalid args `label` for command `title`: expected a string"},
          {{{"label", "main"}, {"x", 30}, {"on", 1}},
           "invalid args `x` for command `title`: expected a whole number from 0 to 9"},
          {{{"label", "main"}, {"x", 3}, {"on", 1}},
           "invalid args `on` for command `title`: expected a boolean"},
          {{{"label", 1}, {"x", 30}, {"on", 1}},
           "invalid args `label` for command `title`: expected a string"},
          {json::array(), "invalid args for command `title`: expected an object"},
      },
      together);
}

TEST(CommandArgs, NestedReadersNameTheMemberPath) {
  // The third constructor argument is a path prefix, so member names in refusals become
  // "options.text".
  json options = {{"text", 5}};
  CommandArgs nested("new", options, "options");
  EXPECT_EQ(nested.string("text").error(),
            "invalid args `options.text` for command `new`: expected a string");
  EXPECT_EQ(nested.string("id").error(),
            "invalid args `options.id` for command `new`: missing, expected a string");
  // refused words a refusal for a member with a free-text reason, using the same prefix.
  EXPECT_EQ(nested.refused("text", "too long"),
            "invalid args `options.text` for command `new`: too long");
  json list = json::array();
  // check_object on a nested reader names the prefix itself as the member, unlike the top-level
  // wording "invalid args for command".
  EXPECT_EQ(CommandArgs("new", list, "options").check_object().error(),
            "invalid args `options` for command `new`: expected an object");
}

}  // namespace
}  // namespace lumivex::shell
