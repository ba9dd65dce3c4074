// A real Server on 127.0.0.1 (any free port) with a consumer thread that
// answers each request through a handler the test sets, and records what it
// was given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_server/server.h"
#include "loopback_client.h"

namespace lumivex::http::testing {

// kStopTarget is a request only when stop_ is already set, so a test may send this target before
// shutdown and have it handled and recorded like any other.
struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<HeaderField> fields;
};

class TestServer {
 public:
  static constexpr std::string_view kStopTarget = "/stop-the-test-consumer";
  using Handler = std::function<Reply(Request&)>;

  // A null handler answers every request with 200 "ok". Port 0 lets the system pick a free port,
  // which is read back from the listener. The server must exist before the consumer thread starts,
  // because consume() uses server_ at once.
  explicit TestServer(Handler handler = nullptr, ServerSettings settings = {})
      : handler_(std::move(handler)) {
    auto listener = listen_ipv4("127.0.0.1", 0, 128);
    port_ = listener->port;
    server_ = Server::start(*listener, settings);
    consumer_ = std::thread([this] { consume(); });
  }

  // The consumer is blocked in next_request(), so the wake request is what lets it reach its last
  // iteration. read_reply() waits until that request is answered. server_ is reset only after
  // join, because the consumer still calls respond() on it until then.
  ~TestServer() {
    stop_ = true;
    {
      LoopbackClient wake(port_);
      wake.send("GET " + std::string(kStopTarget) + " HTTP/1.1\r\n\r\n");
      wake.read_reply();
    }
    consumer_.join();
    server_.reset();
  }

  std::uint16_t port() const { return port_; }

  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::vector<std::string> respond_errors() {
    std::lock_guard lock(mutex_);
    return respond_errors_;
  }

  // Waits until `count` requests were answered (or a time limit).
  bool wait_answered(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Returns false if three seconds pass before answered_ reaches count.
    return answered_cv_.wait_for(lock, std::chrono::seconds(3), [&] { return answered_ >= count; });
  }

 private:
  void consume() {
    for (;;) {
      auto request = server_->next_request();
      // An empty result ends the consumer without answering anything.
      if (!request) return;
      const bool last = stop_ && (*request)->target() == kStopTarget;
      Reply reply(200, "ok");
      // The handler runs without the lock held, and it is never called for the stop request.
      if (handler_ && !last) reply = handler_(**request);
      {
        std::lock_guard lock(mutex_);
        // The stop request is left out, so seen() lists only the test's own requests.
        if (!last) {
          seen_.push_back({std::string((*request)->method()), std::string((*request)->target()),
                           (*request)->fields()});
        }
      }
      // The send happens outside the lock, so seen() and wait_answered() callers are not held up
      // by a slow reply.
      auto sent = server_->respond(std::move(*request), std::move(reply));
      std::lock_guard lock(mutex_);
      if (!sent) respond_errors_.push_back(sent.error());
      // Every respond() call counts, including failed sends and the stop request.
      ++answered_;
      answered_cv_.notify_all();
      if (last) return;
    }
  }

  Handler handler_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Server> server_;
  std::thread consumer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable answered_cv_;
  std::vector<SeenRequest> seen_;
  std::vector<std::string> respond_errors_;
  std::size_t answered_ = 0;
};

}  // namespace lumivex::http::testing
