// Connection threads: head reading, hand-over to the consumer, body reads,
// ordered replies and keep-alive.
#include "http_server/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/os_error.h"
#include "base/thread.h"
#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

// An unread body up to this size is read and dropped to keep the
// connection; a longer one closes it after the reply.
constexpr std::uint64_t kDiscardLimit = 256 * 1024;

constexpr std::size_t kWriterStackSize = 256 * 1024;

// While more reply bytes than this wait for a client that does not read,
// the reader takes no further request from it.
constexpr std::size_t kUnsentLimit = 256 * 1024;

constexpr std::string_view kVersionRefusal = "This server only supports HTTP versions 1.0 and 1.1";

}  // namespace

class PendingRequest final : public Request {
 public:
  PendingRequest(std::shared_ptr<Connection> connection, RequestHead head, bool input_lent)
      : connection_(std::move(connection)), head_(std::move(head)), input_lent_(input_lent) {}
  ~PendingRequest() override {
    if (!answered_) connection_->abandon();
  }

  std::string_view method() const override { return head_.method; }
  std::string_view target() const override { return head_.target; }
  const std::vector<HeaderField>& fields() const override { return head_.fields; }
  BodyRead read_body(std::size_t limit, std::chrono::milliseconds idle_timeout) override {
    if (body_taken) return BodyRead{};
    body_taken = true;
    if (!input_lent_) {
      // An empty body (Content-Length: 0) is still read once: the client
      // that asked for it gets its one interim 100.
      connection_->send_continue(*this);
      return BodyRead{};
    }
    return connection_->read_body(*this, limit, idle_timeout);
  }

  tl::expected<void, std::string> respond(Reply reply) {
    answered_ = true;
    return connection_->respond(*this, std::move(reply));
  }

  const RequestHead& head() const { return head_; }
  // The consumer has the socket's input: the request has a body.
  bool input_lent() const { return input_lent_; }
  bool body_taken = false;
  bool continue_sent = false;

 private:
  std::shared_ptr<Connection> connection_;
  RequestHead head_;
  const bool input_lent_;
  bool answered_ = false;
};

tl::expected<void, std::string> respond_to(std::unique_ptr<Request> request, Reply reply) {
  auto* pending = dynamic_cast<PendingRequest*>(request.get());
  if (pending == nullptr) return tl::unexpected(std::string("not a request of this server"));
  return pending->respond(std::move(reply));
}

Connection::Connection(int fd, std::shared_ptr<ServerCore> core)
    : fd_(fd), core_(std::move(core)) {}

Connection::~Connection() { ::close(fd_); }

void Connection::break_off() {
  broken_ = true;
  unsent_.clear();
  unsent_bytes_ = 0;
  ::shutdown(fd_, SHUT_RDWR);
  changed_.notify_all();
}

void Connection::stop() {
  std::lock_guard lock(mutex_);
  break_off();
}

void Connection::abandon() {
  std::lock_guard lock(mutex_);
  with_consumer_ = false;
  break_off();
}

template <class Done>
bool Connection::wait_until(Done done) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return broken_ || done(); });
  return !broken_;
}

void Connection::run() {
  for (;;) {
    parser_.reset();
    if (!read_head()) break;
    const bool has_body = !parser_.body_done();
    const bool last = !parser_.head().keep_alive || parser_.head().version == 9;

    // One request per connection with the consumer at a time, and none
    // while the client leaves many reply bytes unread.
    if (!wait_until([this] { return !with_consumer_ && unsent_bytes_ <= kUnsentLimit; })) break;
    {
      std::lock_guard lock(mutex_);
      with_consumer_ = true;
      close_after_reply_ = last;
    }
    auto request =
        std::make_unique<PendingRequest>(shared_from_this(), parser_.take_head(), has_body);
    if (!core_->queue.push(std::move(request))) break;
    if (!has_body && !last) continue;  // the input stays here: read on

    bool close = false;
    if (!wait_until([this] { return !with_consumer_; })) break;
    {
      std::lock_guard lock(mutex_);
      close = close_after_reply_;
    }
    if (close) {
      if (wait_until([this] { return quiet_output(); })) close_gently(fd_);
      break;
    }
    if (!parser_.body_done() && !discard_body()) break;
  }
  finish();
}

void Connection::finish() {
  {
    std::lock_guard lock(mutex_);
    // A request still with the consumer is answered (the client may only
    // have ended its sending side), and a writer sends what it has; the
    // socket closes when the last of them lets the connection go.
    if (!with_consumer_ && quiet_output()) ::shutdown(fd_, SHUT_RDWR);
    broken_ = true;
    changed_.notify_all();
  }
  auto self = shared_from_this();
  std::lock_guard lock(core_->mutex);
  core_->live.erase(self);
  if (core_->live.empty()) core_->all_closed.notify_all();
}

bool Connection::read_head() {
  for (;;) {
    if (!in_.empty()) {
      HeadStep step = parser_.parse_head(in_.view());
      in_.consume(step.consumed);
      if (step.state == HeadState::done) return true;
      if (step.state == HeadState::refused) {
        refuse(parser_.refusal_status());
        return false;
      }
    }
    auto got = receive_some(fd_, in_);
    if (!got || *got == 0) return false;
  }
}

void Connection::refuse(std::uint16_t status) {
  // Earlier replies on this connection go first.
  if (!wait_until([this] { return !with_consumer_ && quiet_output(); })) {
    return;
  }
  Reply reply(status, status == 505 ? std::string(kVersionRefusal) : std::string());
  ReplyBytes bytes =
      write_reply(std::move(reply), ReplyContext{11, false, CodingChoice::none, false});
  std::size_t offset = 0;
  if (send_bytes(fd_, bytes, offset, true)) close_gently(fd_);
}

bool Connection::discard_body() {
  BodySink sink;  // keeps nothing
  for (;;) {
    BodyStep step = parser_.parse_body(in_.view(), sink);
    in_.consume(step.consumed);
    if (step.state == BodyState::done) return true;
    if (step.state != BodyState::need_more) return false;
    auto got = receive_some(fd_, in_);
    if (!got || *got == 0) return false;
  }
}

void Connection::send_continue(PendingRequest& request) {
  if (!request.head().expects_continue || request.head().version < 11 || request.continue_sent) {
    return;
  }
  request.continue_sent = true;
  ReplyBytes interim;
  interim.head = kContinueReply;
  (void)send_in_order(std::move(interim), std::nullopt);
}

BodyRead Connection::read_body(PendingRequest& request, std::size_t limit,
                               std::chrono::milliseconds idle) {
  BodyRead out;
  send_continue(request);  // a failure to write it shows in the reads below
  BodySink sink{&out.bytes, limit};
  auto give_up = [&](bool too_large) {
    out.too_large = too_large;
    out.complete = too_large;
    std::lock_guard lock(mutex_);
    close_after_reply_ = true;
    return out;
  };
  for (;;) {
    BodyStep step = parser_.parse_body(in_.view(), sink);
    in_.consume(step.consumed);
    switch (step.state) {
      case BodyState::done:
        return out;
      case BodyState::over_limit:
        return give_up(true);
      case BodyState::failed:
        return give_up(false);
      case BodyState::need_more:
        break;
    }
    auto readable = wait_readable(fd_, idle);
    if (!readable || !*readable) return give_up(false);
    auto got = receive_some(fd_, in_);
    if (!got || *got == 0) return give_up(false);
  }
}

tl::expected<void, std::string> Connection::respond(PendingRequest& request, Reply reply) {
  const RequestHead& head = request.head();
  bool keep;
  {
    std::lock_guard lock(mutex_);
    keep = !close_after_reply_;
  }
  if (keep && request.input_lent() && !parser_.body_done()) {
    // A client waiting for 100 may never send its body; a long body is not
    // worth reading only to drop it.
    auto left = parser_.body_bytes_left();
    if ((head.expects_continue && !request.continue_sent) || !left || *left > kDiscardLimit) {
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
    // The request is answered as of now: the reader may queue the next one
    // while these bytes go out, since only this thread sends and it sends
    // them first.
    if (!answer->keep) close_after_reply_ = true;
    with_consumer_ = false;
  } else if (broken_ && !with_consumer_) {
    return tl::unexpected(std::string("connection closed"));
  }
  // Counted from now on, so a reply too large for the socket holds the
  // reader back just as one left to the writer does.
  unsent_bytes_ += bytes.size();
  if (!unsent_.empty() || writer_running_) {
    unsent_.push_back(std::move(bytes));
    changed_.notify_all();
    return {};
  }
  // Nothing is ahead of these bytes and only this thread starts a writer,
  // so they can be sent without the lock.
  sending_ = true;
  if (answer) changed_.notify_all();
  lock.unlock();
  std::size_t offset = 0;
  auto sent = send_bytes(fd_, bytes, offset, false);
  lock.lock();
  sending_ = false;
  if (!sent) {
    break_off();
    return tl::unexpected(os_error_text(sent.error()));
  }
  unsent_bytes_ -= std::min(unsent_bytes_, offset);  // a break-off may have zeroed it
  changed_.notify_all();
  if (offset == bytes.size()) return {};
  unsent_.push_back(std::move(bytes));
  unsent_offset_ = offset;
  writer_running_ = true;
  auto writer = spawn_thread({"http-writer", kWriterStackSize},
                             [self = shared_from_this()] { self->write_queued(); });
  if (!writer) {
    writer_running_ = false;
    break_off();
    return tl::unexpected("failed to spawn thread: " + os_error_text(writer.error()));
  }
  writer->detach();
  return {};
}

void Connection::write_queued() {
  std::unique_lock lock(mutex_);
  while (!unsent_.empty()) {
    ReplyBytes bytes = std::move(unsent_.front());
    unsent_.pop_front();
    std::size_t offset = std::exchange(unsent_offset_, 0);
    lock.unlock();
    const std::size_t left = bytes.size() - offset;
    auto sent = send_bytes(fd_, bytes, offset, true);
    lock.lock();
    if (!sent) {
      break_off();
      break;
    }
    unsent_bytes_ -= std::min(unsent_bytes_, left);
    changed_.notify_all();
  }
  writer_running_ = false;
  // The reader has ended meanwhile: the last reply is out, end the socket.
  if (broken_ && !with_consumer_) ::shutdown(fd_, SHUT_RDWR);
  changed_.notify_all();
}

}  // namespace lumivex::http
