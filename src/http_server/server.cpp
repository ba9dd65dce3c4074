// Server: the loop thread and the queue the consumer takes requests from.
#include "http_server/server.h"

#include <unistd.h>

#include <utility>

#include "base/fatal.h"
#include "base/os_error.h"
#include "base/thread.h"
#include "http_server/connection.h"
#include "http_server/connection_loop.h"
#include "http_server/server_core.h"

namespace lumivex::http {
namespace {

constexpr std::size_t kLoopStackSize = 512 * 1024;

class ServerImpl final : public Server {
 public:
  ServerImpl(int listen_fd, std::shared_ptr<ServerCore> core)
      : listen_fd_(listen_fd), core_(std::move(core)) {}

  ~ServerImpl() override {
    if (loop_) {
      loop_->stop();
      thread_.join();
    }
    ::close(listen_fd_);
    // Requests nobody took; they refer to their connections in turn.
    if (core_) core_->queue.close();
  }

  void start_loop() {
    loop_ = std::make_unique<ConnectionLoop>(listen_fd_, core_);
    auto thread = spawn_thread({"http-loop", kLoopStackSize}, [this] { loop_->run(); });
    if (!thread) unrecoverable_stop("failed to spawn thread: " + os_error_text(thread.error()));
    thread_ = std::move(*thread);
  }

  void fail_at_start(std::string text) { failure_ = std::move(text); }

  tl::expected<std::unique_ptr<Request>, std::string> next_request() override {
    if (!core_) return tl::unexpected(failure_);
    return core_->queue.pop();
  }

  tl::expected<void, std::string> respond(std::unique_ptr<Request> request, Reply reply) override {
    return respond_to(std::move(request), std::move(reply));
  }

 private:
  const int listen_fd_;
  std::shared_ptr<ServerCore> core_;
  std::unique_ptr<ConnectionLoop> loop_;
  Thread thread_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<Server> Server::start(Listener listener, ServerSettings settings) {
  auto poller = Poller::create();
  if (!poller) {
    // Without its poller the server cannot accept: the consumer gets the
    // failure like any other failure to accept.
    auto server = std::make_unique<ServerImpl>(listener.fd, nullptr);
    server->fail_at_start(os_error_text(poller.error()));
    return server;
  }
  auto core = std::make_shared<ServerCore>(std::move(*poller), settings);
  auto server = std::make_unique<ServerImpl>(listener.fd, std::move(core));
  server->start_loop();
  return server;
}

}  // namespace lumivex::http
