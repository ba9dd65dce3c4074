/*
 * Tests the event plug-in built over an EventBus, which delivers to pages through a fake page
 * callback service. The fixture's call builds a CommandCall for a given caller, with an inline
 * task runner and a recording responder. It returns the recorded outcome, or "<not handled>" when
 * the plug-in declines the command. delivered drains the calls the fake recorded and renders each
 * as "webview:handler=value", so each check sees only deliveries made since the previous one. The
 * tests cover listen, emit, emit_to, unlisten, dropping a page's listeners, and argument refusals.
 */
#include "shell/plugins/event_plugin.h"

#include <gtest/gtest.h>

#include "shell/page_callbacks-fake.h"
#include "shell/testing/recording_responder.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

class EventPluginTest : public ::testing::Test {
 protected:
  // handle returns false for a command the plug-in does not take; otherwise the responder's
  // outcome is read right after handle returns.
  std::string call(const std::string& command, json args, const Caller& caller = {"main", "main"}) {
    testing::InlineTasks tasks;
    auto reply = std::make_shared<testing::RecordingResponder>();
    CommandCall call{command, std::move(args), {}, reply, &tasks, caller};
    if (!plugin_->handle(call)) return "<not handled>";
    return reply->outcome();
  }

  // The calls made into pages since the last look: "webview:callback=value".
  std::vector<std::string> delivered() {
    std::vector<std::string> lines;
    // take hands over the recorded calls and empties the record, which resets what the next check
    // sees.
    for (const auto& c : callbacks_->take()) {
      lines.push_back(c.registrant.webview + ":" + std::to_string(c.callback) + "=" +
                      c.value.dump());
    }
    return lines;
  }

  // Members are initialised in declaration order: the bus needs callbacks_ and the plug-in needs
  // bus_, so reordering these lines would pass null pointers.
  std::shared_ptr<FakePageCallbackService> callbacks_ = std::make_shared<FakePageCallbackService>();
  std::shared_ptr<EventBus> bus_ = std::make_shared<EventBus>(callbacks_);
  std::unique_ptr<Plugin> plugin_ = make_event_plugin(bus_);
};

TEST_F(EventPluginTest, EmitReachesEveryListenerOfTheNameInListeningOrder) {
  // Listener ids count from 1 across all event names and callers.
  EXPECT_EQ(call("listen", {{"event", "save"}, {"handler", 11}}), "ok:1");
  EXPECT_EQ(call("listen", {{"event", "other"}, {"handler", 12}}), "ok:2");
  // This listener is registered by the caller "side", which also names "side" as its target.
  EXPECT_EQ(
      call("listen", {{"event", "save"}, {"handler", 13}, {"target", "side"}}, {"side", "side"}),
      "ok:3");
  // Each delivery carries the event name, the listener's own id and the payload. Listeners of
  // other names are skipped, delivery follows registration order, and emit replies null.
  EXPECT_EQ(call("emit", {{"event", "save"}, {"payload", {{"file", "a.txt"}}}}), "ok:null");
  EXPECT_EQ(delivered(), (std::vector<std::string>{
                             R"(main:11={"event":"save","id":1,"payload":{"file":"a.txt"}})",
                             R"(side:13={"event":"save","id":3,"payload":{"file":"a.txt"}})"}));
  // Without a payload the handler gets null.
  EXPECT_EQ(call("emit", {{"event", "other"}}), "ok:null");
  EXPECT_EQ(delivered(),
            (std::vector<std::string>{R"(main:12={"event":"other","id":2,"payload":null})"}));
  // Emitting an event that has no listener still succeeds.
  EXPECT_EQ(call("emit", {{"event", "nobody"}}), "ok:null");
  EXPECT_TRUE(delivered().empty());
}

TEST_F(EventPluginTest, EmitToReachesListenersOfThatTargetAndThoseWithoutOne) {
  // All three listeners are registered by "main": one without a target, one for "main", one for
  // "side".
  call("listen", {{"event", "e"}, {"handler", 1}});
  call("listen", {{"event", "e"}, {"handler", 2}, {"target", "main"}});
  call("listen", {{"event", "e"}, {"handler", 3}, {"target", "side"}});
  // Target "main" reaches the untargeted listener and the one for "main"; "side" reaches the
  // untargeted one and the one for "side"; an empty target reaches only the untargeted one.
  // Delivery always goes to the registering web view "main", never to the target itself.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"main",
       {R"(main:1={"event":"e","id":1,"payload":5})",
        R"(main:2={"event":"e","id":2,"payload":5})"}},
      {"side",
       {R"(main:1={"event":"e","id":1,"payload":5})",
        R"(main:3={"event":"e","id":3,"payload":5})"}},
      {"", {R"(main:1={"event":"e","id":1,"payload":5})"}},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(call("emit_to", {{"target", target}, {"event", "e"}, {"payload", 5}}), "ok:null");
    EXPECT_EQ(delivered(), expected) << target;
  }
}

TEST_F(EventPluginTest, UnlistenRemovesOnlyTheCallersOwnListenerOfThatEvent) {
  call("listen", {{"event", "e"}, {"handler", 1}});
  call("listen", {{"event", "e"}, {"handler", 2}});
  // Another web view's listener, an id of another event and an unknown id
  // change nothing, and neither does a second removal.
  EXPECT_EQ(call("unlisten", {{"event", "e"}, {"eventId", 1}}, {"side", "side"}), "ok:null");
  EXPECT_EQ(call("unlisten", {{"event", "f"}, {"eventId", 1}}), "ok:null");
  EXPECT_EQ(call("unlisten", {{"event", "e"}, {"eventId", 99}}), "ok:null");
  EXPECT_EQ(call("unlisten", {{"event", "e"}, {"eventId", 2}}), "ok:null");
  EXPECT_EQ(call("unlisten", {{"event", "e"}, {"eventId", 2}}), "ok:null");
  // Only handler 1 is left to receive this event.
  call("emit", {{"event", "e"}});
  EXPECT_EQ(delivered(),
            (std::vector<std::string>{R"(main:1={"event":"e","id":1,"payload":null})"}));
}

TEST_F(EventPluginTest, APagesListenersGoWithItsDocument) {
  call("listen", {{"event", "e"}, {"handler", 1}});
  call("listen", {{"event", "e"}, {"handler", 2}}, {"side", "side"});
  // Dropping "main" forgets the listeners that web view registered; the one registered by "side"
  // keeps its id 2.
  bus_->drop_page("main");
  call("emit", {{"event", "e"}});
  EXPECT_EQ(delivered(),
            (std::vector<std::string>{R"(side:2={"event":"e","id":2,"payload":null})"}));
  // Ids are not reused by the next document.
  EXPECT_EQ(call("listen", {{"event", "e"}, {"handler", 1}}), "ok:3");
}

TEST_F(EventPluginTest, RefusalsNameTheMember) {
  // The same event name rule applies to listen, emit and emit_to.
  const std::string rule =
      "expected an event name: non-empty, only ASCII letters, digits, `-`, `/`, `:` and `_`";
  // A missing eventId is worded with its range, while one of the wrong type gets the listener id
  // wording. A non-ASCII character in the event name breaks the rule. An unknown command is
  // declined, not refused.
  const std::tuple<const char*, json, std::string> cases[] = {
      {"listen",
       {{"event", "a b"}, {"handler", 1}},
       "err:invalid args `event` for command `listen`: " + rule},
      {"listen",
       {{"event", "e"}, {"handler", 1}, {"target", false}},
       "err:invalid args `target` for command `listen`: expected a string"},
      {"listen",
       {{"event", "e"}},
       "err:invalid args `handler` for command `listen`: missing, expected a whole number from 1 "
       "to 9007199254740991"},
      {"unlisten",
       {{"event", "e"}},
       "err:invalid args `eventId` for command `unlisten`: missing, expected a whole number from "
       "1 to 9007199254740991"},
      {"unlisten",
       {{"event", "e"}, {"eventId", "1"}},
       "err:invalid args `eventId` for command `unlisten`: expected a listener id (a whole number "
       "from 1)"},
      {"emit", json::object(),
       "err:invalid args `event` for command `emit`: missing, expected a string"},
      {"emit", {{"event", ""}}, "err:invalid args `event` for command `emit`: " + rule},
      {"emit", json::array({"e"}), "err:invalid args for command `emit`: expected an object"},
      {"emit_to",
       {{"event", "e"}},
       "err:invalid args `target` for command `emit_to`: missing, expected a string"},
      {"emit_to",
       {{"event", "e/\xc3\xa9"}, {"target", "main"}},
       "err:invalid args `event` for command `emit_to`: " + rule},
      {"unknown", json::object(), "<not handled>"},
  };
  for (const auto& [command, args, expected] : cases) {
    EXPECT_EQ(call(command, args), expected) << command << " " << args.dump();
  }
  // None of the refused calls delivered anything.
  EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace lumivex::shell
