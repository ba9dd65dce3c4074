// Server: the accepting thread, one reader thread per connection, and the
// queue the consumer takes requests from.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "base/fatal.h"
#include "base/os_error.h"
#include "base/thread.h"
#include "http_server/connection.h"
#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

constexpr std::size_t kReaderStackSize = 512 * 1024;
// Pause before accepting again when descriptors or memory ran short.
constexpr auto kShortageRetry = std::chrono::milliseconds(50);

// How long a reader thread waits for another connection before it ends.
constexpr auto kIdleReaderTime = std::chrono::seconds(10);

bool is_passing_shortage(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

// A reader thread: its first connection, then any that the accepting thread
// hands to it while it is idle.
void serve_connections(const std::shared_ptr<ServerCore>& core,
                       std::shared_ptr<Connection> connection) {
  std::unique_lock lock(core->mutex);
  while (connection) {
    lock.unlock();
    connection->run();
    connection.reset();
    lock.lock();
    ++core->idle_readers;
    core->work.wait_for(lock, kIdleReaderTime,
                        [&] { return core->stopping || !core->waiting.empty(); });
    --core->idle_readers;
    if (!core->stopping && !core->waiting.empty()) {
      connection = std::move(core->waiting.front());
      core->waiting.pop_front();
    }
  }
  --core->reader_threads;
  core->all_closed.notify_all();
}

class ServerImpl final : public Server {
 public:
  ServerImpl(Listener listener, int wake_read, int wake_write)
      : listen_fd_(listener.fd), wake_read_(wake_read), wake_write_(wake_write) {}

  ~ServerImpl() override {
    if (wake_write_ >= 0) {
      char byte = 0;
      (void)!::write(wake_write_, &byte, 1);
      accepting_.join();
      ::close(wake_read_);
      ::close(wake_write_);
    }
    ::close(listen_fd_);

    core_->queue.close();
    std::unordered_set<std::shared_ptr<Connection>> live;
    {
      std::lock_guard lock(core_->mutex);
      core_->stopping = true;
      live = core_->live;
    }
    for (const auto& connection : live) connection->stop();
    live.clear();
    std::unique_lock lock(core_->mutex);
    core_->work.notify_all();
    core_->all_closed.wait(lock, [this] { return core_->reader_threads == 0; });
    // Connections that no reader took; they refer to the core in turn.
    core_->waiting.clear();
    core_->live.clear();
  }

  void start_accepting() {
    auto thread = spawn_thread({"http-accept", 0}, [this] { accept_loop(); });
    if (!thread) unrecoverable_stop("failed to spawn thread: " + os_error_text(thread.error()));
    accepting_ = std::move(*thread);
  }

  void fail_at_start(std::string text) { core_->queue.fail(std::move(text)); }

  tl::expected<std::unique_ptr<Request>, std::string> next_request() override {
    return core_->queue.pop();
  }

  tl::expected<void, std::string> respond(std::unique_ptr<Request> request, Reply reply) override {
    return respond_to(std::move(request), std::move(reply));
  }

 private:
  void accept_loop() {
    for (;;) {
      pollfd waits[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        core_->queue.fail(os_error_text(errno));
        return;
      }
      if (waits[1].revents != 0) return;  // the server is going away
      auto accepted = accept_connection(listen_fd_);
      if (!accepted) {
        int err = accepted.error();
        if (err == EINTR || err == ECONNABORTED || err == EAGAIN || err == EWOULDBLOCK) continue;
        if (is_passing_shortage(err)) {
          std::this_thread::sleep_for(kShortageRetry);
          continue;
        }
        core_->queue.fail(os_error_text(err));
        return;
      }
      start_reader(*accepted);
    }
  }

  void start_reader(int fd) {
    prepare_accepted_socket(fd);
    auto connection = std::make_shared<Connection>(fd, core_);
    {
      std::lock_guard lock(core_->mutex);
      if (core_->stopping) return;
      core_->live.insert(connection);
      if (core_->idle_readers > core_->waiting.size()) {
        core_->waiting.push_back(std::move(connection));
        core_->work.notify_one();
        return;
      }
      ++core_->reader_threads;
    }
    auto thread = spawn_thread({"http-reader", kReaderStackSize},
                               [core = core_, connection] { serve_connections(core, connection); });
    if (!thread) {
      // No thread for this client: it is closed, the others go on.
      std::lock_guard lock(core_->mutex);
      core_->live.erase(connection);
      --core_->reader_threads;
      core_->all_closed.notify_all();
      return;
    }
    thread->detach();
  }

  const int listen_fd_;
  const int wake_read_;
  const int wake_write_;
  std::shared_ptr<ServerCore> core_ = std::make_shared<ServerCore>();
  Thread accepting_;
};

}  // namespace

std::unique_ptr<Server> Server::start(Listener listener) {
  int wake[2] = {-1, -1};
  if (auto made = make_wake_pipe(wake); !made) {
    // Without its wake-up pipe the server cannot accept: the consumer gets
    // the failure like any other failure to accept.
    auto server = std::make_unique<ServerImpl>(listener, -1, -1);
    server->fail_at_start(os_error_text(made.error()));
    return server;
  }
  auto server = std::make_unique<ServerImpl>(listener, wake[0], wake[1]);
  server->start_accepting();
  return server;
}

}  // namespace lumivex::http
