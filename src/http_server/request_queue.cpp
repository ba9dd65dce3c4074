#include "http_server/request_queue.h"

#include <utility>

namespace lumivex::http {

bool RequestQueue::push(std::unique_ptr<Request> request) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      requests_.push_back(std::move(request));
      ready_.notify_one();
      return true;
    }
  }
  request.reset();  // outside the lock: dropping a request wakes its connection
  return false;
}

void RequestQueue::fail(std::string text) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(text);
  ready_.notify_one();
}

tl::expected<std::unique_ptr<Request>, std::string> RequestQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !requests_.empty() || failure_ || closed_; });
  if (!requests_.empty()) {
    auto request = std::move(requests_.front());
    requests_.pop_front();
    return request;
  }
  if (failure_) return tl::unexpected(*failure_);
  return tl::unexpected(std::string("server stopped"));
}

void RequestQueue::close() {
  std::deque<std::unique_ptr<Request>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(requests_);
    ready_.notify_all();
  }
}

}  // namespace lumivex::http
