// One accepted connection, driven by the server's loop thread.
//
// The loop owns the socket's input: it reads request heads, queues each
// request once its head is complete (one request per connection with the
// consumer at a time), and reads a request's body ahead into a bounded
// buffer from which the consumer's read_body() takes it. After the answer,
// an unread body is dropped (or the connection closed when it is long or may
// never come) and the next head is read.
//
// Replies are sent by the consumer as far as the socket takes them at once;
// the rest waits here, in order, and the loop sends it when the socket has
// room. Time limits, all from the server's settings: a head must be complete
// within the head time limit of its first byte; a due body must not pause
// longer than the body idle limit, nor take longer than the body time limit
// in all; reply bytes, here or in the system's send queue, must not wait
// longer than the send limit for the client to take any; a connection that
// waits for a request must not wait longer than the idle limit. A
// connection past a limit is closed (after the replies it is owed, for the
// head and body limits).
//
// Threads: on_ready(), on_posted(), on_time(), settle() and stop() belong to
// the loop thread; read_body(), send_continue(), respond() and abandon() to
// the consumer, for the request it holds. They meet under one mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_server/input_buffer.h"
#include "http_server/poller.h"
#include "http_server/reply_writer.h"
#include "http_server/request_parser.h"
#include "http_server/server.h"
#include "http_server/server_core.h"

namespace lumivex::http {

class PendingRequest;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, std::uint64_t key, std::shared_ptr<ServerCore> core);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  std::uint64_t key() const { return key_; }

  // Loop side. Each step does what it can without waiting.
  void on_ready(const ReadyEvent& event, Clock::time_point now);
  void on_posted(Clock::time_point now);  // the consumer changed something
  void on_time(Clock::time_point now);    // a time limit may have passed
  // The server is going away: no more requests or replies.
  void stop();

  // What the loop does with the connection after a step.
  struct Outlook {
    bool ended = false;
    Interest interest;
    std::optional<Clock::time_point> deadline;
    // Set while the connection waits for a request: since when. Such a
    // connection may be closed to make room for new ones.
    std::optional<Clock::time_point> waiting_since;
  };
  Outlook settle(Clock::time_point now);

  // Consumer side, for the request it holds.
  BodyRead read_body(PendingRequest& request, std::size_t limit, std::chrono::milliseconds idle);
  // Writes the one interim 100 that an Expect: 100-continue request gets
  // when its body is first read; nothing for other requests or a second call.
  void send_continue(PendingRequest& request);
  tl::expected<void, std::string> respond(PendingRequest& request, Reply reply);
  // The consumer dropped a request unanswered: nothing sane can follow.
  void abandon();

 private:
  enum class Phase {
    head,       // reading a request head
    ready,      // a head is complete; waiting for the consumer to be free of us
    body,       // reading the body of the request with the consumer (or dropping it)
    refusing,   // a refused head; its reply goes after those owed
    closing,    // no more input taken; closing once the owed replies are out
    lingering,  // our side is shut; reading what the client still sends, briefly
    ended,
  };
  enum class BodyEnd { open, done, failed };

  // Loop side.
  void advance(Clock::time_point now);
  bool step_head(Clock::time_point now);
  bool step_ready(Clock::time_point now);
  bool step_body(Clock::time_point now);
  bool step_refusing(Clock::time_point now);
  bool step_closing(Clock::time_point now);
  bool step_lingering(Clock::time_point now);
  void read_some();
  void write_pending(Clock::time_point now);
  bool wants_input() const;
  void check_delivery(Clock::time_point now);
  void wind_down();  // take no more input; close after the owed replies
  void end_now();
  void resume_body(Clock::time_point now);  // the look-ahead buffer has room again

  // With mutex_ held.
  bool quiet_output() const { return !sending_ && unsent_.empty(); }
  // Loop side: nothing of a request received, none with the consumer, no
  // reply left to send.
  bool waits_for_request() const {
    return phase_ == Phase::head && !head_started_ && in_.empty() && !input_ended_ &&
           !with_consumer_ && !close_after_reply_ && quiet_output();
  }
  void break_off();

  // For the reply that answers the consumer's request: whether the
  // connection stays open after it.
  struct Answer {
    bool keep;
  };
  // Sends now as far as the socket takes it, or queues behind earlier
  // replies; an error when the client has gone. With `answer`, the request
  // counts as answered before the bytes leave.
  tl::expected<void, std::string> send_in_order(ReplyBytes bytes, std::optional<Answer> answer);
  void post();

  const int fd_;
  const std::uint64_t key_;
  const std::shared_ptr<ServerCore> core_;

  // The loop's alone (the consumer never touches the socket's input).
  Phase phase_ = Phase::head;
  InputBuffer in_;
  RequestParser parser_;
  bool input_ended_ = false;  // end of stream or a receive error
  std::optional<Clock::time_point> head_started_;
  bool body_waits_for_continue_ = false;  // no body is due before the 100
  bool body_paused_ = false;              // the look-ahead buffer is full
  bool dropping_body_ = false;            // its request was answered
  Clock::time_point body_progress_{};
  Clock::time_point body_deadline_{};  // the body time limit, moved on by pauses
  Clock::time_point body_paused_at_{};
  std::optional<Clock::time_point> waiting_since_;  // for a request, with nothing received
  Clock::time_point linger_until_{};
  std::size_t lingered_ = 0;
  std::optional<Clock::time_point> output_waiting_since_;
  // Replies the system took may still wait there for a client that does not
  // read: looked at once per send limit while the connection serves.
  std::optional<Clock::time_point> delivery_check_at_;
  std::optional<std::uint64_t> delivery_taken_;  // at the last look, with bytes queued

  std::mutex mutex_;
  std::condition_variable body_changed_;  // for the consumer in read_body()
  bool with_consumer_ = false;            // a request is queued or held, not yet answered
  bool broken_ = false;                   // gone, abandoned or stopping: no more requests
  bool close_after_reply_ = false;
  bool loop_waiting_ = false;       // the loop waits for the consumer: post on a change
  std::vector<ReplyBytes> unsent_;  // oldest first
  std::size_t unsent_offset_ = 0;   // of the oldest
  std::size_t unsent_bytes_ = 0;    // all of them, less what was sent
  bool sending_ = false;            // one thread sends without the lock
  std::uint64_t bytes_sent_ = 0;    // handed to the system, in all
  std::string body_ahead_;          // body bytes read, not yet taken
  BodyEnd body_end_ = BodyEnd::done;
  bool continue_sent_ = false;
};

// Server::respond(): `request` must be one that this layer queued.
tl::expected<void, std::string> respond_to(std::unique_ptr<Request> request, Reply reply);

}  // namespace lumivex::http
