// Connection threads: head reading, hand-over to the consumer, body reads,
// replies and keep-alive.
#include "http_server/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "base/os_error.h"
#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

// An unread body up to this size is read and dropped to keep the
// connection; a longer one closes it after the reply.
constexpr std::uint64_t kDiscardLimit = 256 * 1024;

constexpr std::string_view kVersionRefusal = "This server only supports HTTP versions 1.0 and 1.1";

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
    return connection_->read_body(*this, limit, idle_timeout);
  }

  tl::expected<void, std::string> respond(Reply reply) {
    answered_ = true;
    return connection_->respond(*this, std::move(reply));
  }

  const RequestHead& head() const { return head_; }
  bool body_taken = false;
  bool continue_sent = false;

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

Connection::Connection(int fd, std::shared_ptr<ServerCore> core)
    : fd_(fd), core_(std::move(core)) {}

Connection::~Connection() { ::close(fd_); }

void Connection::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  turn_changed_.notify_all();
  ::shutdown(fd_, SHUT_RDWR);
}

void Connection::abandon() {
  {
    std::lock_guard lock(mutex_);
    turn_ = Turn::abandoned;
  }
  turn_changed_.notify_all();
}

void Connection::run() {
  for (;;) {
    parser_.reset();
    if (!read_head()) break;

    {
      std::lock_guard lock(mutex_);
      turn_ = Turn::consumer;
      close_after_reply_ = false;
      unsent_ = {};
      unsent_offset_ = 0;
    }
    auto request = std::make_unique<PendingRequest>(shared_from_this(), parser_.take_head());
    if (!core_->queue.push(std::move(request))) break;

    Turn turn;
    {
      std::unique_lock lock(mutex_);
      turn_changed_.wait(lock, [this] { return turn_ != Turn::consumer || stopping_; });
      turn = turn_;
      if (stopping_) break;
    }
    if (turn == Turn::abandoned) {
      // The consumer dropped the request unanswered: nothing sane can follow.
      break;
    }
    if (unsent_offset_ < unsent_.size() && !send_bytes(fd_, unsent_, unsent_offset_, true)) break;
    unsent_ = {};
    if (close_after_reply_) {
      close_gently(fd_);
      break;
    }
    if (!parser_.body_done() && !discard_body()) break;
  }
  finish();
}

void Connection::finish() {
  ::shutdown(fd_, SHUT_RDWR);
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

BodyRead Connection::read_body(PendingRequest& request, std::size_t limit,
                               std::chrono::milliseconds idle) {
  BodyRead out;
  if (request.body_taken) return out;
  request.body_taken = true;
  if (request.head().expects_continue && request.head().version >= 11 && !request.continue_sent) {
    request.continue_sent = true;
    send_text_now(fd_, kContinueReply);
  }
  BodySink sink{&out.bytes, limit};
  for (;;) {
    BodyStep step = parser_.parse_body(in_.view(), sink);
    in_.consume(step.consumed);
    switch (step.state) {
      case BodyState::done:
        return out;
      case BodyState::over_limit:
        out.too_large = true;
        close_after_reply_ = true;
        return out;
      case BodyState::failed:
        out.complete = false;
        close_after_reply_ = true;
        return out;
      case BodyState::need_more:
        break;
    }
    auto readable = wait_readable(fd_, idle);
    tl::expected<std::size_t, int> got = 0;
    if (readable && *readable) got = receive_some(fd_, in_);
    if (!readable || !*readable || !got || *got == 0) {
      out.complete = false;
      close_after_reply_ = true;
      return out;
    }
  }
}

tl::expected<void, std::string> Connection::respond(PendingRequest& request, Reply reply) {
  const RequestHead& head = request.head();
  bool keep = head.keep_alive && head.version != 9 && !close_after_reply_;
  if (keep && !parser_.body_done()) {
    // A client waiting for 100 may never send its body; a long body is not
    // worth reading only to drop it.
    auto left = parser_.body_bytes_left();
    if ((head.expects_continue && !request.continue_sent) || !left || *left > kDiscardLimit) {
      keep = false;
    }
  }
  close_after_reply_ = !keep;
  ReplyContext context{head.version, head.method == "HEAD", head.te_choice, keep};
  unsent_ = write_reply(std::move(reply), context);
  unsent_offset_ = 0;
  auto sent = send_bytes(fd_, unsent_, unsent_offset_, false);
  if (!sent) {
    // The client has gone: the reader closes instead of sending the rest.
    unsent_ = {};
    abandon();
    return tl::unexpected(os_error_text(sent.error()));
  }
  {
    std::lock_guard lock(mutex_);
    turn_ = Turn::answered;
  }
  turn_changed_.notify_one();
  return {};
}

}  // namespace lumivex::http
