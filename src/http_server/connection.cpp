// Connection steps: head reading, hand-over to the consumer, body look-ahead,
// ordered replies, keep-alive, time limits and closing.
#include "http_server/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "base/os_error.h"
#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

// An unread body up to this size is read and dropped to keep the
// connection; a longer one closes it after the reply.
constexpr std::uint64_t kDiscardLimit = 256 * 1024;

// While more reply bytes than this wait for a client that does not read,
// no further request of it is taken.
constexpr std::size_t kUnsentLimit = 256 * 1024;

constexpr std::size_t kReceiveSize = 16 * 1024;

// Body bytes read ahead of the consumer, at most (one receive may pass it).
constexpr std::size_t kBodyAheadLimit = 64 * 1024;

// After our side is shut: how long, and how much, the client's remaining
// bytes are read, so that its reply is not reset away.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 1024 * 1024;

constexpr std::string_view kVersionRefusal = "This server only supports HTTP versions 1.0 and 1.1";

bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

class PendingRequest final : public Request {
 public:
  PendingRequest(std::shared_ptr<Connection> connection, RequestHead head)
      : connection_(std::move(connection)), head_(std::move(head)) {}
  ~PendingRequest() override {
    if (!answered_) connection_->abandon();
  }

  std::string_view method() const override { return head_.method; }
  std::string_view target() const override { return head_.target; }
  const std::vector<HeaderField>& fields() const override { return head_.fields; }
  BodyRead read_body(std::size_t limit, std::chrono::milliseconds idle_timeout) override {
    if (body_taken) return BodyRead{};
    body_taken = true;
    return connection_->read_body(*this, limit, idle_timeout);
  }

  tl::expected<void, std::string> respond(Reply reply) {
    answered_ = true;
    return connection_->respond(*this, std::move(reply));
  }

  const RequestHead& head() const { return head_; }
  bool body_taken = false;
  bool body_whole = false;     // read_body() reached the body's end
  bool continue_sent = false;  // the interim 100 went out
  bool close_after = false;    // the body was not read to its end

 private:
  std::shared_ptr<Connection> connection_;
  RequestHead head_;
  bool answered_ = false;
};

tl::expected<void, std::string> respond_to(std::unique_ptr<Request> request, Reply reply) {
  auto* pending = dynamic_cast<PendingRequest*>(request.get());
  if (pending == nullptr) return tl::unexpected(std::string("not a request of this server"));
  return pending->respond(std::move(reply));
}

Connection::Connection(int fd, std::uint64_t key, std::shared_ptr<ServerCore> core)
    : fd_(fd), key_(key), core_(std::move(core)) {}

Connection::~Connection() { ::close(fd_); }

void Connection::post() { core_->post(shared_from_this()); }

void Connection::break_off() {
  broken_ = true;
  unsent_.clear();
  unsent_bytes_ = 0;
  if (body_end_ == BodyEnd::open) body_end_ = BodyEnd::failed;
  ::shutdown(fd_, SHUT_RDWR);
  body_changed_.notify_all();
}

// ---- Loop side ----

void Connection::stop() { end_now(); }

void Connection::end_now() {
  phase_ = Phase::ended;
  std::lock_guard lock(mutex_);
  break_off();
}

void Connection::wind_down() {
  in_ = InputBuffer{};
  head_started_.reset();
  phase_ = Phase::closing;
  std::lock_guard lock(mutex_);
  close_after_reply_ = true;
  if (body_end_ == BodyEnd::open) {
    body_end_ = BodyEnd::failed;
    body_changed_.notify_all();
  }
}

bool Connection::wants_input() const {
  if (input_ended_) return false;
  switch (phase_) {
    case Phase::head:
    case Phase::lingering:
      return true;
    case Phase::body:
      return !body_paused_;
    default:
      return false;
  }
}

void Connection::on_ready(const ReadyEvent& event, Clock::time_point now) {
  if (phase_ == Phase::ended) return;
  if (event.writable || event.hung_up) write_pending(now);
  if ((event.readable || event.hung_up) && wants_input()) read_some();
  advance(now);
}

void Connection::on_posted(Clock::time_point now) {
  if (phase_ == Phase::ended) return;
  write_pending(now);
  advance(now);
}

void Connection::on_time(Clock::time_point now) {
  if (phase_ == Phase::ended) return;
  const ServerSettings& limits = core_->settings;
  {
    std::lock_guard lock(mutex_);
    if (output_waiting_since_ && !unsent_.empty() &&
        now >= *output_waiting_since_ + limits.send_limit) {
      // The client takes none of its replies: give up on it.
      phase_ = Phase::ended;
      break_off();
      return;
    }
  }
  if (delivery_check_at_ && now >= *delivery_check_at_) {
    check_delivery(now);
    if (phase_ == Phase::ended) return;
  }
  if (phase_ == Phase::head && head_started_ && now >= *head_started_ + limits.head_time_limit) {
    wind_down();
  } else if (phase_ == Phase::body && !body_paused_ && !body_waits_for_continue_ &&
             (now >= body_progress_ + limits.body_idle_limit || now >= body_deadline_)) {
    wind_down();
  } else if (waiting_since_ && now >= *waiting_since_ + limits.idle_limit) {
    std::unique_lock lock(mutex_);
    if (waits_for_request()) {
      lock.unlock();
      end_now();
      return;
    }
  } else if (phase_ == Phase::lingering && now >= linger_until_) {
    end_now();
    return;
  }
  advance(now);
}

void Connection::check_delivery(Clock::time_point now) {
  const auto limit = core_->settings.send_limit;
  std::uint64_t sent;
  {
    std::lock_guard lock(mutex_);
    if (with_consumer_ || !quiet_output()) {
      // A reply is still to come or still here (it has its own limit).
      delivery_check_at_ = now + limit;
      delivery_taken_.reset();
      return;
    }
    sent = bytes_sent_;
  }
  auto queued = queued_for_peer(fd_);
  if (!queued || *queued == 0) {
    delivery_check_at_.reset();
    delivery_taken_.reset();
    return;
  }
  const std::uint64_t taken = sent - std::min<std::uint64_t>(sent, *queued);
  if (delivery_taken_ && *delivery_taken_ == taken) {
    // The client took nothing of its replies for a whole send limit.
    end_now();
    return;
  }
  delivery_taken_ = taken;
  delivery_check_at_ = now + limit;
}

void Connection::read_some() {
  // Received into the loop thread's own buffer; a connection keeps only what
  // is not parsed yet, so one that sends a byte at a time holds a few bytes.
  thread_local char received[kReceiveSize];
  auto got = receive_some(fd_, received, sizeof received);
  if (!got) {
    if (!would_block(got.error())) input_ended_ = true;
    return;
  }
  if (*got == 0) input_ended_ = true;
  in_.append(received, *got);
}

void Connection::write_pending(Clock::time_point now) {
  std::unique_lock lock(mutex_);
  while (!unsent_.empty() && !sending_ && !broken_) {
    ReplyBytes bytes = std::move(unsent_.front());
    unsent_.erase(unsent_.begin());
    std::size_t offset = std::exchange(unsent_offset_, 0);
    const std::size_t before = offset;
    sending_ = true;
    lock.unlock();
    auto sent = send_bytes(fd_, bytes, offset);
    lock.lock();
    sending_ = false;
    if (!sent) {
      phase_ = Phase::ended;
      break_off();
      return;
    }
    if (offset > before) output_waiting_since_ = now;
    bytes_sent_ += offset - before;
    unsent_bytes_ -= std::min(unsent_bytes_, offset - before);
    if (offset < bytes.size()) {
      unsent_.insert(unsent_.begin(), std::move(bytes));
      unsent_offset_ = offset;
      break;
    }
  }
}

void Connection::advance(Clock::time_point now) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (broken_) phase_ = Phase::ended;
    }
    bool more = false;
    switch (phase_) {
      case Phase::head:
        more = step_head(now);
        break;
      case Phase::ready:
        more = step_ready(now);
        break;
      case Phase::body:
        more = step_body(now);
        break;
      case Phase::refusing:
        more = step_refusing(now);
        break;
      case Phase::closing:
        more = step_closing(now);
        break;
      case Phase::lingering:
        more = step_lingering(now);
        break;
      case Phase::ended:
        return;
    }
    if (!more) return;
  }
}

bool Connection::step_head(Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    if (close_after_reply_) {
      // The reply to the request with the consumer (or already sent) ends
      // the connection: nothing after it is read.
      phase_ = Phase::closing;
      return true;
    }
  }
  if (in_.empty()) {
    if (input_ended_) {
      wind_down();
      return true;
    }
    in_.release();  // an idle connection holds no buffer
    return false;
  }
  if (!head_started_) head_started_ = now;
  waiting_since_.reset();
  HeadStep step = parser_.parse_head(in_.view());
  in_.consume(step.consumed);
  switch (step.state) {
    case HeadState::need_more:
      if (input_ended_) {
        wind_down();
        return true;
      }
      return false;
    case HeadState::refused:
      head_started_.reset();
      phase_ = Phase::refusing;
      return true;
    case HeadState::done:
      head_started_.reset();
      phase_ = Phase::ready;
      return true;
  }
  return false;
}

bool Connection::step_ready(Clock::time_point now) {
  const RequestHead& head = parser_.head();
  const bool has_body = !parser_.body_done();
  const bool last = !head.keep_alive || head.version == 9;
  {
    std::lock_guard lock(mutex_);
    // One request per connection with the consumer at a time, and none
    // while the client leaves many reply bytes unread.
    if (with_consumer_ || unsent_bytes_ > kUnsentLimit) {
      loop_waiting_ = true;
      return false;
    }
    loop_waiting_ = false;
    with_consumer_ = true;
    close_after_reply_ = last;
    std::string().swap(body_ahead_);
    body_end_ = has_body ? BodyEnd::open : BodyEnd::done;
    continue_sent_ = false;
  }
  body_waits_for_continue_ = has_body && head.expects_continue && head.version >= 11;
  if (!delivery_check_at_) delivery_check_at_ = now + core_->settings.send_limit;
  auto request = std::make_unique<PendingRequest>(shared_from_this(), parser_.take_head());
  if (!core_->queue.push(std::move(request))) {
    end_now();
    return false;
  }
  if (has_body) {
    phase_ = Phase::body;
    body_paused_ = false;
    dropping_body_ = false;
    body_progress_ = now;
    body_deadline_ = now + core_->settings.body_time_limit;
    return true;
  }
  parser_.reset();
  phase_ = last ? Phase::closing : Phase::head;
  return true;
}

bool Connection::step_body(Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    if (!with_consumer_) {
      if (close_after_reply_) {
        // Answered, and the reply said close: the rest is not read.
        phase_ = Phase::closing;
        return true;
      }
      if (!dropping_body_) {
        dropping_body_ = true;
        if (body_paused_) resume_body(now);
        body_progress_ = now;
        std::string().swap(body_ahead_);
      }
    }
    if (body_waits_for_continue_ && continue_sent_) {
      body_waits_for_continue_ = false;
      body_progress_ = now;
      body_deadline_ = now + core_->settings.body_time_limit;
    }
    if (!dropping_body_) {
      const bool full = body_ahead_.size() >= kBodyAheadLimit;
      if (body_paused_ && !full) resume_body(now);  // the consumer made room
      if (!body_paused_ && full) body_paused_at_ = now;
      body_paused_ = full;
      // Told of the 100 and of room in the buffer.
      loop_waiting_ = full || body_waits_for_continue_;
      if (full) return false;
    }
  }
  if (in_.empty()) {
    if (input_ended_) {
      wind_down();
      return true;
    }
    return false;
  }
  std::string piece;
  BodySink sink{dropping_body_ ? nullptr : &piece, std::numeric_limits<std::size_t>::max()};
  BodyStep step = parser_.parse_body(in_.view(), sink);
  in_.consume(step.consumed);
  if (sink.received > 0) body_progress_ = now;
  if (step.state == BodyState::failed || step.state == BodyState::over_limit) {
    wind_down();
    return true;
  }
  const bool done = step.state == BodyState::done;
  bool close = false;
  {
    std::lock_guard lock(mutex_);
    if (with_consumer_ && !piece.empty()) body_ahead_ += piece;
    if (done) body_end_ = BodyEnd::done;
    if (done || !piece.empty()) body_changed_.notify_all();
    close = close_after_reply_;
  }
  if (!done) {
    if (in_.empty() && input_ended_) {
      wind_down();
      return true;
    }
    return step.consumed > 0 && !in_.empty();
  }
  parser_.reset();
  phase_ = close ? Phase::closing : Phase::head;
  return true;
}

void Connection::resume_body(Clock::time_point now) {
  // The time the consumer left the buffer full is not the client's.
  body_deadline_ += now - body_paused_at_;
  body_progress_ = now;
  body_paused_ = false;
}

bool Connection::step_refusing(Clock::time_point now) {
  const std::uint16_t status = parser_.refusal_status();
  {
    std::lock_guard lock(mutex_);
    // Earlier replies on this connection go first.
    if (with_consumer_ || !quiet_output()) {
      loop_waiting_ = true;
      return false;
    }
    loop_waiting_ = false;
    Reply reply(status, status == 505 ? std::string(kVersionRefusal) : std::string());
    ReplyBytes bytes =
        write_reply(std::move(reply), ReplyContext{11, false, CodingChoice::none, false});
    unsent_bytes_ += bytes.size();
    unsent_.push_back(std::move(bytes));
    close_after_reply_ = true;
  }
  in_ = InputBuffer{};
  phase_ = Phase::closing;
  write_pending(now);
  return true;
}

bool Connection::step_closing(Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    if (with_consumer_ || !quiet_output()) {
      loop_waiting_ = true;
      return false;
    }
    loop_waiting_ = false;
  }
  ::shutdown(fd_, SHUT_WR);
  in_ = InputBuffer{};
  phase_ = Phase::lingering;
  linger_until_ = now + kLingerTime;
  lingered_ = 0;
  return true;
}

bool Connection::step_lingering(Clock::time_point) {
  lingered_ += in_.view().size();
  in_.consume(in_.view().size());
  if (input_ended_ || lingered_ >= kLingerBytes) {
    end_now();
    return false;
  }
  return false;
}

Connection::Outlook Connection::settle(Clock::time_point now) {
  Outlook outlook;
  if (phase_ == Phase::ended) {
    outlook.ended = true;
    return outlook;
  }
  const ServerSettings& limits = core_->settings;
  std::optional<Clock::time_point> deadline;
  auto consider = [&](Clock::time_point when) {
    if (!deadline || when < *deadline) deadline = when;
  };
  outlook.interest.read = wants_input();
  {
    std::lock_guard lock(mutex_);
    if (!waits_for_request()) {
      waiting_since_.reset();
    } else if (!waiting_since_) {
      waiting_since_ = now;
    }
    const bool output_waits = !unsent_.empty();
    outlook.interest.write = output_waits && !sending_;
    if (!output_waits) {
      output_waiting_since_.reset();
    } else {
      if (!output_waiting_since_) output_waiting_since_ = now;
      consider(*output_waiting_since_ + limits.send_limit);
    }
  }
  if (phase_ == Phase::head && head_started_) consider(*head_started_ + limits.head_time_limit);
  if (phase_ == Phase::body && !body_paused_ && !body_waits_for_continue_) {
    consider(body_progress_ + limits.body_idle_limit);
    consider(body_deadline_);
  }
  if (waiting_since_) consider(*waiting_since_ + limits.idle_limit);
  if (phase_ == Phase::lingering) consider(linger_until_);
  if (delivery_check_at_) consider(*delivery_check_at_);
  outlook.deadline = deadline;
  outlook.waiting_since = waiting_since_;
  return outlook;
}

// ---- Consumer side ----

void Connection::abandon() {
  {
    std::lock_guard lock(mutex_);
    with_consumer_ = false;
    break_off();
  }
  post();
}

void Connection::send_continue(PendingRequest& request) {
  if (!request.head().expects_continue || request.head().version < 11 || request.continue_sent) {
    return;
  }
  request.continue_sent = true;
  {
    std::lock_guard lock(mutex_);
    continue_sent_ = true;
  }
  ReplyBytes interim;
  interim.head = kContinueReply;
  (void)send_in_order(std::move(interim), std::nullopt);
  post();  // the body is due from now on
}

BodyRead Connection::read_body(PendingRequest& request, std::size_t limit,
                               std::chrono::milliseconds idle) {
  // An empty body (Content-Length: 0) is still read once: the client that
  // asked for it gets its one interim 100.
  send_continue(request);
  BodyRead out;
  if (!request.head().has_body) return out;
  bool wake_loop = false;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!body_ahead_.empty()) {
        const std::size_t room = limit - out.bytes.size();
        if (body_ahead_.size() > room) {
          out.bytes.append(body_ahead_, 0, room);
          body_ahead_.clear();
          out.too_large = true;
          request.close_after = true;
          break;
        }
        if (out.bytes.empty()) {
          out.bytes.swap(body_ahead_);
        } else {
          out.bytes += body_ahead_;
        }
        body_ahead_.clear();
      }
      if (body_end_ == BodyEnd::done) {
        request.body_whole = true;
        std::string().swap(body_ahead_);
        break;
      }
      if (body_end_ == BodyEnd::failed || broken_) {
        out.complete = false;
        request.close_after = true;
        break;
      }
      wake_loop = wake_loop || loop_waiting_;
      if (wake_loop) {
        // The loop may wait for room in the buffer.
        lock.unlock();
        post();
        lock.lock();
        wake_loop = false;
      }
      bool arrived = body_changed_.wait_for(lock, idle, [this] {
        return !body_ahead_.empty() || body_end_ != BodyEnd::open || broken_;
      });
      if (!arrived) {
        out.complete = false;
        request.close_after = true;
        break;
      }
    }
    wake_loop = loop_waiting_;
  }
  if (wake_loop) post();
  return out;
}

tl::expected<void, std::string> Connection::respond(PendingRequest& request, Reply reply) {
  const RequestHead& head = request.head();
  bool keep;
  {
    std::lock_guard lock(mutex_);
    keep = !close_after_reply_ && !request.close_after;
  }
  if (keep && head.has_body && !request.body_whole) {
    // A client waiting for 100 may never send its body; a long body is not
    // worth reading only to drop it; the end of a chunked one is unknown.
    if ((head.expects_continue && !request.continue_sent) || head.chunked_body ||
        head.content_length > kDiscardLimit) {
      keep = false;
    }
  }
  ReplyContext context{head.version, head.method == "HEAD", head.te_choice, keep};
  return send_in_order(write_reply(std::move(reply), context), Answer{keep});
}

tl::expected<void, std::string> Connection::send_in_order(ReplyBytes bytes,
                                                          std::optional<Answer> answer) {
  std::unique_lock lock(mutex_);
  if (answer) {
    // The request is answered as of now: the loop may queue the next one
    // while these bytes go out, since they are ahead of its reply.
    if (!answer->keep) close_after_reply_ = true;
    with_consumer_ = false;
  } else if (broken_ && !with_consumer_) {
    return tl::unexpected(std::string("connection closed"));
  }
  // After an answer the loop looks again: the connection may now wait for
  // its next request (idle limit, room for new connections).
  bool wake_loop = answer.has_value();
  // Counted from now on, so a reply too large for the socket holds the
  // next request back just as one left waiting does.
  unsent_bytes_ += bytes.size();
  if (!unsent_.empty() || sending_) {
    unsent_.push_back(std::move(bytes));
    lock.unlock();
    post();
    return {};
  }
  sending_ = true;
  lock.unlock();
  std::size_t offset = 0;
  auto sent = send_bytes(fd_, bytes, offset);
  lock.lock();
  sending_ = false;
  if (!sent) {
    break_off();
    lock.unlock();
    post();
    return tl::unexpected(os_error_text(sent.error()));
  }
  unsent_bytes_ -= std::min(unsent_bytes_, offset);  // a break-off may have zeroed it
  bytes_sent_ += offset;
  if (offset < bytes.size() && !broken_) {
    unsent_.insert(unsent_.begin(), std::move(bytes));
    unsent_offset_ = offset;
    wake_loop = true;
  }
  wake_loop = wake_loop || loop_waiting_;
  lock.unlock();
  if (wake_loop) post();
  return {};
}

}  // namespace lumivex::http
