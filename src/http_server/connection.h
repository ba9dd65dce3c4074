// One accepted connection and the thread that reads it.
//
// The reader thread parses a request head, queues the request and waits
// while the consumer holds it: the consumer reads the body (on its own
// thread, straight from the socket) and answers. Then the reader sends
// whatever of the reply the socket did not take at once, drops an unread
// body or closes, and goes on with the next request. So the socket and the
// parser belong to exactly one thread at any time, handed over under the
// connection's lock.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "http_server/input_buffer.h"
#include "http_server/reply_writer.h"
#include "http_server/request_parser.h"
#include "http_server/request_queue.h"
#include "http_server/server.h"

namespace lumivex::http {

class Connection;

// What the server and its connection threads share; it lives as long as
// the last of them.
struct ServerCore {
  RequestQueue queue;
  std::mutex mutex;
  std::condition_variable all_closed;
  std::unordered_set<std::shared_ptr<Connection>> live;  // one per reader thread
  bool stopping = false;
};

// The request the consumer holds.
class PendingRequest;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, std::shared_ptr<ServerCore> core);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The reader thread's body; it leaves the server's live set at the end.
  void run();
  // The server is going away: wake the reader and end the socket.
  void stop();

  // Consumer side, for the request it holds.
  BodyRead read_body(PendingRequest& request, std::size_t limit, std::chrono::milliseconds idle);
  tl::expected<void, std::string> respond(PendingRequest& request, Reply reply);
  void abandon();

 private:
  enum class Turn { reader, consumer, answered, abandoned };

  bool read_head();  // false: the connection ends
  bool discard_body();
  void refuse(std::uint16_t status);
  void finish();

  const int fd_;
  std::shared_ptr<ServerCore> core_;
  InputBuffer in_;
  RequestParser parser_;

  std::mutex mutex_;
  std::condition_variable turn_changed_;
  Turn turn_ = Turn::reader;
  bool stopping_ = false;

  // Written by the consumer before it hands the turn back.
  bool close_after_reply_ = false;
  ReplyBytes unsent_;
  std::size_t unsent_offset_ = 0;
};

// Server::respond(): `request` must be one that this layer queued.
tl::expected<void, std::string> respond_to(std::unique_ptr<Request> request, Reply reply);

}  // namespace lumivex::http
