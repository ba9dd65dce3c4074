#include "shell/page_call_queue.h"

#include <thread>

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(PageCallQueue, BatchesPerWebViewInCallOrderWithOneFlushPending) {
  PageCallQueue queue;
  EXPECT_TRUE(queue.add("main", {1, "a"}));
  EXPECT_FALSE(queue.add("side", {2, "b"}));
  EXPECT_FALSE(queue.add("main", {3, {{"k", 1}}}));
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].webview, "main");
  ASSERT_EQ(batches[0].calls.size(), 2u);
  EXPECT_EQ(batches[0].calls[0].callback, 1u);
  EXPECT_EQ(batches[0].calls[1].value, nlohmann::json({{"k", 1}}));
  EXPECT_EQ(batches[1].webview, "side");
  // The flush is done: the next call asks for another one.
  EXPECT_TRUE(queue.take().empty());
  EXPECT_TRUE(queue.add("main", {4, nullptr}));
}

TEST(PageCallQueue, DropForgetsOnlyThatWebViewsCalls) {
  PageCallQueue queue;
  queue.add("main", {1, 1});
  queue.add("side", {2, 2});
  queue.drop("main");
  // A flush is still pending: a new call for the new document joins it.
  EXPECT_FALSE(queue.add("main", {3, 3}));
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].webview, "side");
  EXPECT_EQ(batches[1].webview, "main");
  ASSERT_EQ(batches[1].calls.size(), 1u);
  EXPECT_EQ(batches[1].calls[0].callback, 3u);
}

TEST(PageCallQueue, TakeForTakesOneWebViewsCallsInOrder) {
  PageCallQueue queue;
  EXPECT_TRUE(queue.add("main", {1, "a"}));
  queue.add("side", {2, "b"});
  queue.add("main", {3, "c\nd"});
  auto calls = queue.take_for("main");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].callback, 1u);
  EXPECT_EQ(calls[1].callback, 3u);
  // One line, whatever the values hold: the answer that carries it is split
  // at the first line break.
  EXPECT_EQ(page_call_batch(calls), R"([[1,"a"],[3,"c\nd"]])");
  EXPECT_TRUE(queue.take_for("main").empty());
  // The pending flush still takes the rest.
  EXPECT_FALSE(queue.add("main", {4, 4}));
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
        if (queue.add("main", {static_cast<std::uint64_t>(t * 1000 + i), i})) ++flushes;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(flushes.load(), 1);
  auto batches = queue.take();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].calls.size(), 4000u);
}

TEST(PageCallQueue, ScriptHandsTheBatchToTheBridgeAsJsonText) {
  EXPECT_EQ(page_call_script({{7, {{"event", "e"}, {"id", 1}, {"payload", nullptr}}}, {9, "x"}}),
            "(function (b) { var i = window.__LUMIVEX_INTERNALS__; if (i) i.runCallbacks(b); })("
            R"("[[7,{\"event\":\"e\",\"id\":1,\"payload\":null}],[9,\"x\"]]");)");
  // The text is one string literal whatever the values hold; large numbers
  // stay exact.
  std::string script = page_call_script({{9007199254740991u, "</script>\"); alert(1); (\""}});
  std::string literal = script.substr(script.find(")(") + 2);
  literal.resize(literal.size() - 2);  // ");"
  auto text = nlohmann::json::parse(literal);
  ASSERT_TRUE(text.is_string());
  EXPECT_EQ(nlohmann::json::parse(text.get<std::string>()),
            nlohmann::json::parse(R"([[9007199254740991,"</script>\"); alert(1); (\""]])"));
  // Ill-formed UTF-8 is replaced rather than sent.
  script = page_call_script({{1, std::string("a\xff")}});
  EXPECT_NE(script.find("a\xef\xbf\xbd"), std::string::npos) << script;
}

}  // namespace
}  // namespace lumivex::shell
