/*
 * Checks PageCallQueue, which gathers page calls per webview. add's return value says when a flush
 * must be scheduled: true only for the first call after the queue was taken, false while one is
 * pending or held by hold_flush. take empties every batch in first-seen webview order and ends the
 * pending flush, take_for takes one webview's calls, and drop forgets one webview's.
 * page_call_batch and page_call_script then turn calls into one line of JSON text handed to
 * __LUMIVEX_INTERNALS__.runCallbacks.
 */
#include "shell/page_call_queue.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "shell/page_callbacks.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// A call that carries a ready JSON value text for one callback, with no event and listener id 0.
PageCall value_call(std::uint64_t callback, std::string value) {
  return {callback, std::move(value), nullptr, 0};
}

// A call for one event listener: the value text stays empty and the shared event supplies the name
// and payload.
PageCall listener_call(std::uint64_t callback, std::shared_ptr<const PageEvent> event,
                       std::uint64_t listener) {
  return {callback, {}, std::move(event), listener};
}

TEST(PageCallQueue, BatchesPerWebViewInCallOrderWithOneFlushPending) {
  PageCallQueue queue;
  EXPECT_TRUE(queue.add("main", value_call(1, R"("a")")));
  // false: the flush asked for by the first add covers every webview.
  EXPECT_FALSE(queue.add("side", value_call(2, R"("b")")));
  EXPECT_FALSE(queue.add("main", value_call(3, R"({"k":1})")));
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].webview, "main");
  ASSERT_EQ(batches[0].calls.size(), 2u);
  EXPECT_EQ(batches[0].calls[0].callback, 1u);
  EXPECT_EQ(batches[0].calls[1].value, R"({"k":1})");
  EXPECT_EQ(batches[1].webview, "side");
  // The flush is done: the next call asks for another one.
  EXPECT_TRUE(queue.take().empty());
  EXPECT_TRUE(queue.add("main", value_call(4, "null")));
}

TEST(PageCallQueue, AHeldFlushSchedulesNoneUntilTheQueueIsTaken) {
  PageCallQueue queue;
  queue.hold_flush();
  EXPECT_FALSE(queue.add("main", value_call(1, "1")));
  EXPECT_FALSE(queue.add("side", value_call(2, "2")));
  EXPECT_EQ(queue.take().size(), 2u);
  EXPECT_TRUE(queue.add("main", value_call(3, "3")));
}

TEST(PageCallQueue, DropForgetsOnlyThatWebViewsCalls) {
  PageCallQueue queue;
  queue.add("main", value_call(1, "1"));
  queue.add("side", value_call(2, "2"));
  queue.drop("main");
  // A flush is still pending: a new call for the new document joins it.
  EXPECT_FALSE(queue.add("main", value_call(3, "3")));
  // "main" now comes after "side", since a dropped webview takes its place in the order again from
  // its next call.
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].webview, "side");
  EXPECT_EQ(batches[1].webview, "main");
  ASSERT_EQ(batches[1].calls.size(), 1u);
  EXPECT_EQ(batches[1].calls[0].callback, 3u);
}

TEST(PageCallQueue, TakeForTakesOneWebViewsCallsInOrder) {
  PageCallQueue queue;
  EXPECT_TRUE(queue.add("main", value_call(1, R"("a")")));
  queue.add("side", value_call(2, R"("b")"));
  queue.add("main", value_call(3, R"("c\nd")"));
  auto calls = queue.take_for("main");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].callback, 1u);
  EXPECT_EQ(calls[1].callback, 3u);
  // One line, whatever the values hold: the answer that carries it is split
  // at the first line break.
  EXPECT_EQ(page_call_batch(calls), R"([[1,"a"],[3,"c\nd"]])");
  // take_for clears only main's calls and does not end the pending flush.
  EXPECT_TRUE(queue.take_for("main").empty());
  // The pending flush still takes the rest.
  EXPECT_FALSE(queue.add("main", value_call(4, "4")));
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].webview, "side");
  EXPECT_EQ(batches[1].calls[0].callback, 4u);
}

TEST(PageCallQueue, CallsFromManyThreadsAskForOneFlush) {
  PageCallQueue queue;
  std::atomic<int> flushes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        if (queue.add("main",
                      value_call(static_cast<std::uint64_t>(t * 1000 + i), std::to_string(i))))
          ++flushes;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Of 4000 adds racing from four threads, exactly one returns true, so the first-call test and
  // the append act as one step.
  EXPECT_EQ(flushes.load(), 1);
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].calls.size(), 4000u);
}

TEST(PageCallQueue, ScriptHandsTheBatchToTheBridgeAsJsonText) {
  EXPECT_EQ(page_call_script(
                {value_call(7, R"({"event":"e","id":1,"payload":null})"), value_call(9, R"("x")")}),
            "(function (b) { var i = window.__LUMIVEX_INTERNALS__; if (i) i.runCallbacks(b); })("
            R"("[[7,{\"event\":\"e\",\"id\":1,\"payload\":null}],[9,\"x\"]]");)");
  // The text is one string literal whatever the values hold; large numbers
  // stay exact.
  std::string value = page_value_text("</script>\"); alert(1); (\"");
  std::string script = page_call_script({value_call(9007199254740991u, value)});
  // The literal starts after ")(" and, with the trailing ");" cut off, parses as one JSON string
  // whose contents parse again to the batch. The hostile value stays inside that string, and
  // 9007199254740991, the largest integer a double holds exactly, comes back unchanged.
  std::string literal = script.substr(script.find(")(") + 2);
  literal.resize(literal.size() - 2);  // ");"
  auto text = nlohmann::json::parse(literal);
  ASSERT_TRUE(text.is_string());
  EXPECT_EQ(nlohmann::json::parse(text.get<std::string>()),
            nlohmann::json::parse(R"([[9007199254740991,"</script>\"); alert(1); (\""]])"));
  // An empty call list still gives a script, passing the text "[]".
  EXPECT_EQ(page_call_script({}),
            "(function (b) { var i = window.__LUMIVEX_INTERNALS__; if (i) i.runCallbacks(b); })("
            R"("[]");)");
}

TEST(PageCallQueue, ListenersOfOneEventShareItsNameAndPayloadInTheBatch) {
  auto greet = std::make_shared<const PageEvent>(
      PageEvent{page_value_text("greet"), page_value_text({{"text", "a\"b\nc"}})});
  // other has the same name text as greet but is another event object, so its listeners form an
  // entry of their own.
  auto other = std::make_shared<const PageEvent>(PageEvent{page_value_text("greet"), "null"});
  std::vector<PageCall> calls = {listener_call(11, greet, 1), listener_call(12, greet, 2),
                                 value_call(5, "true"),       listener_call(13, greet, 3),
                                 listener_call(14, other, 4), listener_call(15, other, 5)};
  // Listener calls are packed as [0, name text, payload text, [callback, listener, ...]], and
  // value calls as [callback, value].
  std::string batch = page_call_batch(calls);
  // Calls that follow each other share one entry; call order is kept.
  EXPECT_EQ(batch,
            R"([[0,"greet","{\"text\":\"a\\\"b\\nc\"}",[11,1,12,2]],[5,true],)"
            R"([0,"greet","{\"text\":\"a\\\"b\\nc\"}",[13,3]],[0,"greet","null",[14,4,15,5]]])");
  // The payload's line break appears only as an escape within escaped text, so the batch stays on
  // one line.
  EXPECT_EQ(batch.find('\n'), std::string::npos);
  // The payload text inside reads back as the payload.
  auto entries = nlohmann::json::parse(batch);
  EXPECT_EQ(nlohmann::json::parse(entries[0][2].get<std::string>()),
            nlohmann::json({{"text", "a\"b\nc"}}));
}

}  // namespace
}  // namespace lumivex::shell
