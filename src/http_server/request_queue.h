// The FIFO of parsed requests between the server's loop thread (the
// producer) and the one consumer thread. Internally locked; any thread may
// push, one thread pops. The consumer takes everything queued in one go under the
// lock and then serves that batch without it, so producers rarely meet the
// consumer on the lock; a producer wakes the consumer only when it is
// waiting on an empty queue, and outside the lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "http_server/server.h"

namespace lumivex::http {

class RequestQueue {
 public:
  // Queues a request; false (and the request dropped) once the queue is closed.
  bool push(std::unique_ptr<Request> request);
  // Queues the failure that ends the consumer's loop, after what is queued.
  void fail(std::string text);
  // Waits for the next request, or gives the failure once nothing is ahead of it.
  tl::expected<std::unique_ptr<Request>, std::string> pop();
  // Drops every queued request and refuses later ones. Called while no pop()
  // runs or while pop() waits on the empty queue (which it then ends).
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::unique_ptr<Request>> requests_;  // pushed, not yet taken
  std::optional<std::string> failure_;
  bool closed_ = false;
  bool consumer_waiting_ = false;
  // Taken by the consumer, not yet handed out; the consumer's alone.
  std::deque<std::unique_ptr<Request>> batch_;
};

}  // namespace lumivex::http
