/*
 * Tests RequestQueue, into which producers push requests and from which one consumer pops a
 * request or an error text. The tests show that pop takes what is queued as a batch, and that a
 * failure comes after everything pushed before it and then on every pop. They also show that close
 * drops even batched requests, ends a waiting pop and refuses later pushes.
 */
#include "http_server/request_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lumivex::http {
namespace {

// A Request with only a target, so the tests can tell requests apart.
class NamedRequest final : public Request {
 public:
  explicit NamedRequest(std::string target) : target_(std::move(target)) {}
  std::string_view method() const override { return "GET"; }
  std::string_view target() const override { return target_; }
  const std::vector<HeaderField>& fields() const override { return fields_; }
  BodyRead read_body(std::size_t, std::chrono::milliseconds) override { return {}; }

 private:
  std::string target_;
  std::vector<HeaderField> fields_;
};

std::unique_ptr<Request> named(std::string target) {
  return std::make_unique<NamedRequest>(std::move(target));
}

std::string next_target(RequestQueue& queue) {
  auto got = queue.pop();
  // Errors become tagged text, so requests and failures compare in one stream.
  if (!got) return "error: " + got.error();
  return std::string((*got)->target());
}

TEST(RequestQueue, KeepsArrivalOrderAcrossBatches) {
  RequestQueue queue;
  ASSERT_TRUE(queue.push(named("/a")));
  ASSERT_TRUE(queue.push(named("/b")));
  EXPECT_EQ(next_target(queue), "/a");  // takes /a and /b together
  ASSERT_TRUE(queue.push(named("/c")));
  EXPECT_EQ(next_target(queue), "/b");
  EXPECT_EQ(next_target(queue), "/c");
}

TEST(RequestQueue, FailureComesAfterEverythingQueuedBeforeIt) {
  RequestQueue queue;
  ASSERT_TRUE(queue.push(named("/a")));
  EXPECT_EQ(next_target(queue), "/a");
  ASSERT_TRUE(queue.push(named("/b")));
  ASSERT_TRUE(queue.push(named("/c")));
  queue.fail("accept failed");
  EXPECT_EQ(next_target(queue), "/b");
  EXPECT_EQ(next_target(queue), "/c");
  EXPECT_EQ(next_target(queue), "error: accept failed");
  // The failure stays: each later pop gives it again.
  EXPECT_EQ(next_target(queue), "error: accept failed");
}

TEST(RequestQueue, WaitingConsumerIsWokenByEachProducer) {
  RequestQueue queue;
  constexpr int kProducers = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) {
        queue.push(named(std::to_string(p) + "/" + std::to_string(i)));
        // Yields now and then, so producers interleave and the consumer often finds the queue
        // empty.
        if (i % 16 == 0) std::this_thread::yield();
      }
    });
  }
  // Per producer, its requests come out in the order it pushed them.
  std::vector<int> next(kProducers, 0);
  // Across producers any order is allowed; only each producer's own count is checked.
  for (int n = 0; n < kProducers * kEach; ++n) {
    std::string target = next_target(queue);
    auto slash = target.find('/');
    ASSERT_NE(slash, std::string::npos) << target;
    int p = std::stoi(target.substr(0, slash));
    EXPECT_EQ(std::stoi(target.substr(slash + 1)), next[p]++);
  }
  for (auto& t : producers) t.join();
}

TEST(RequestQueue, CloseDropsQueuedRequestsEndsAWaitAndRefusesMore) {
  RequestQueue queue;
  ASSERT_TRUE(queue.push(named("/a")));
  ASSERT_TRUE(queue.push(named("/b")));
  EXPECT_EQ(next_target(queue), "/a");  // /b now waits in the consumer's batch
  queue.close();
  // Even /b, already in the consumer's batch, is gone.
  EXPECT_EQ(next_target(queue), "error: server stopped");
  EXPECT_FALSE(queue.push(named("/c")));

  RequestQueue waited;
  std::thread closer([&waited] {
    // Gives the pop below time to start waiting before close comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waited.close();
  });
  EXPECT_EQ(next_target(waited), "error: server stopped");
  closer.join();
}

}  // namespace
}  // namespace lumivex::http
