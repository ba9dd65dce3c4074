// What the server's loop thread, its connections and the consumer share: the
// request queue, the settings, the poller (for its wake-up) and the list of
// connections that the consumer changed and the loop must look at again.
// post() and the queue may be used from any thread; take_posted() and the
// poller's other calls belong to the loop thread. It lives as long as the
// last connection or request that refers to it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "http_server/poller.h"
#include "http_server/request_queue.h"
#include "http_server/server.h"

namespace lumivex::http {

using Clock = std::chrono::steady_clock;

class Connection;

class ServerCore {
 public:
  ServerCore(Poller poller, ServerSettings settings)
      : settings(settings), poller(std::move(poller)) {}

  RequestQueue queue;
  const ServerSettings settings;
  Poller poller;

  // Asks the loop to look at `connection` again; wakes it when it may sleep.
  void post(std::shared_ptr<Connection> connection) {
    bool first;
    {
      std::lock_guard lock(mutex_);
      first = posted_.empty();
      posted_.push_back(std::move(connection));
    }
    if (first) poller.wake();
  }

  std::vector<std::shared_ptr<Connection>> take_posted() {
    std::vector<std::shared_ptr<Connection>> taken;
    std::lock_guard lock(mutex_);
    taken.swap(posted_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> posted_;
};

}  // namespace lumivex::http
