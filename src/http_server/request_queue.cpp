/*
 * Passes parsed requests from any producer thread to one consumer through a mutex-guarded deque
 * and a condition variable. pop() swaps everything queued into batch_ and then serves from batch_
 * without the lock until it is empty.
 */
#include "http_server/request_queue.h"

#include <utility>

namespace lumivex::http {

bool RequestQueue::push(std::unique_ptr<Request> request) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      requests_.push_back(std::move(request));
      // Only the push that makes the queue non-empty while the consumer sleeps has to notify.
      wake = consumer_waiting_ && requests_.size() == 1;
    }
  }
  if (request) {
    request.reset();  // outside the lock: dropping a request wakes its connection
    return false;
  }
  if (wake) ready_.notify_one();
  return true;
}

void RequestQueue::fail(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(text);
  }
  ready_.notify_one();
}

tl::expected<std::unique_ptr<Request>, std::string> RequestQueue::pop() {
  if (batch_.empty()) {
    std::unique_lock lock(mutex_);
    consumer_waiting_ = true;
    ready_.wait(lock, [this] { return !requests_.empty() || failure_ || closed_; });
    consumer_waiting_ = false;
    // Queued requests are handed out before any failure or close is reported.
    if (requests_.empty()) {
      if (failure_) return tl::unexpected(*failure_);
      return tl::unexpected(std::string("server stopped"));
    }
    batch_.swap(requests_);
  }
  auto request = std::move(batch_.front());
  batch_.pop_front();
  return request;
}

void RequestQueue::close() {
  // The requests are moved out under the lock and destroyed only on return, after the lock is
  // released.
  std::deque<std::unique_ptr<Request>> dropped;
  std::deque<std::unique_ptr<Request>> dropped_batch;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(requests_);
    dropped_batch.swap(batch_);
  }
  ready_.notify_all();
}

}  // namespace lumivex::http
