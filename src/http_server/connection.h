// One accepted connection and the thread that reads it.
//
// The reader thread parses request heads and queues each request. A request
// without a body leaves the socket's input with the reader, which goes on
// to the next head at once; one with a body lends the input (socket reads,
// buffer and parser) to the consumer, which reads the body on its own
// thread, and the reader waits for the answer before it drops an unread
// rest or closes. A connection has at most one request with the consumer.
//
// Replies are sent by the consumer as far as the socket takes them at once;
// what is left goes to a writer thread started for that connection, and
// later replies queue behind it in order. So a slow reader never holds the
// consumer.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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
  std::condition_variable all_closed;                    // a connection or reader thread ended
  std::unordered_set<std::shared_ptr<Connection>> live;  // accepted, not yet ended
  bool stopping = false;
  // Reader threads stay a while after their connection ended and take the
  // next accepted one, so a burst of new connections waits on no thread start.
  std::size_t reader_threads = 0;  // serving or idle
  std::size_t idle_readers = 0;
  std::deque<std::shared_ptr<Connection>> waiting;  // accepted, for an idle reader
  std::condition_variable work;
};

class PendingRequest;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, std::shared_ptr<ServerCore> core);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The reader thread's body; it leaves the server's live set at the end.
  void run();
  // The server is going away: wake the threads and end the socket.
  void stop();

  // Consumer side, for the request it holds.
  BodyRead read_body(PendingRequest& request, std::size_t limit, std::chrono::milliseconds idle);
  // Writes the one interim 100 that an Expect: 100-continue request gets
  // when its body is first read; nothing for other requests or a second call.
  void send_continue(PendingRequest& request);
  tl::expected<void, std::string> respond(PendingRequest& request, Reply reply);
  // The consumer dropped a request unanswered: nothing sane can follow.
  void abandon();

 private:
  bool read_head();  // false: the connection ends
  bool discard_body();
  void refuse(std::uint16_t status);
  void finish();
  void break_off();  // with mutex_ held

  // For the reply that answers the consumer's request: whether the
  // connection stays open after it.
  struct Answer {
    bool keep;
  };
  // Sends now as far as the socket takes it, or queues behind earlier
  // replies; an error when the client has gone. With `answer`, the request
  // counts as answered before the bytes leave.
  tl::expected<void, std::string> send_in_order(ReplyBytes bytes, std::optional<Answer> answer);
  // With mutex_ held: no reply bytes are being sent or wait to be.
  bool quiet_output() const { return !sending_ && unsent_.empty() && !writer_running_; }
  void write_queued();  // the writer thread's body
  // Reader side: waits until `done` holds or the connection broke.
  template <class Done>
  bool wait_until(Done done);

  const int fd_;
  std::shared_ptr<ServerCore> core_;
  InputBuffer in_;
  RequestParser parser_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool with_consumer_ = false;  // a request is queued or held, not yet answered
  bool broken_ = false;         // gone, abandoned or stopping: no more requests
  bool close_after_reply_ = false;
  std::deque<ReplyBytes> unsent_;  // for the writer thread, oldest first
  std::size_t unsent_offset_ = 0;  // of the oldest
  std::size_t unsent_bytes_ = 0;   // all of them, less what was sent
  bool writer_running_ = false;
  bool sending_ = false;  // the consumer sends without the lock
};

// Server::respond(): `request` must be one that this layer queued.
tl::expected<void, std::string> respond_to(std::unique_ptr<Request> request, Reply reply);

}  // namespace lumivex::http
