// The loop: poller events, connections posted by the consumer, time limits
// and accepting.
#include "http_server/connection_loop.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include "base/os_error.h"
#include "http_server/freed_memory.h"
#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

// The listening socket's key; connections count up from 1.
constexpr std::uint64_t kListenKey = 0;

// Pause before accepting again when descriptors or memory ran short.
constexpr auto kShortageRetry = std::chrono::milliseconds(50);

// Connections accepted in one go, so a flood of them does not hold back the
// replies of those already open.
constexpr int kAcceptBurst = 256;

// After this many connections were open at once and all but an eighth of
// them have closed, the memory they used is handed back to the system, once
// no more closed for a moment.
constexpr std::size_t kReleaseAfterPeak = 256;
constexpr auto kReleaseDelay = std::chrono::seconds(1);

// Descriptors kept free below the limit for the consumer's own files and
// sockets (an upload's file and its Dropbox call, a scan's folders).
constexpr std::size_t kReservedDescriptors = 32;

bool is_passing_shortage(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

bool is_descriptor_shortage(int err) { return err == EMFILE || err == ENFILE; }

// How many connections may be held: just below the soft descriptor limit.
std::size_t connection_cap() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY ||
      files.rlim_cur >= std::numeric_limits<std::size_t>::max())
    return std::numeric_limits<std::size_t>::max();
  const auto limit = static_cast<std::size_t>(files.rlim_cur);
  return limit - std::min(kReservedDescriptors, limit / 4);
}

}  // namespace

ConnectionLoop::ConnectionLoop(int listen_fd, std::shared_ptr<ServerCore> core)
    : listen_fd_(listen_fd), core_(std::move(core)) {}

void ConnectionLoop::stop() {
  stopping_ = true;
  core_->poller.wake();
}

int ConnectionLoop::wait_time(Clock::time_point now) const {
  std::optional<Clock::time_point> next = timers_.earliest();
  if (accept_again_at_ && (!next || *accept_again_at_ < *next)) next = accept_again_at_;
  if (release_at_ && (!next || *release_at_ < *next)) next = release_at_;
  if (!next) return -1;
  if (*next <= now) return 0;
  // Rounded up, so the wait does not end just before the limit.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  return static_cast<int>(std::min<std::int64_t>(wait.count(), 60 * 60 * 1000));
}

void ConnectionLoop::run() {
  if (auto made = set_nonblocking(listen_fd_); !made) {
    core_->queue.fail(os_error_text(made.error()));
    accepting_ = false;
  } else if (auto added = core_->poller.add(listen_fd_, kListenKey, Interest{true, false});
             !added) {
    core_->queue.fail(os_error_text(added.error()));
    accepting_ = false;
  } else {
    // A socket that cannot accept says so at once.
    accept_waiting(Clock::now());
  }

  std::vector<ReadyEvent> ready;
  while (!stopping_) {
    const bool woken = core_->poller.wait(ready, wait_time(Clock::now()));
    if (stopping_) break;
    const Clock::time_point now = Clock::now();
    for (const ReadyEvent& event : ready) {
      if (event.key == kListenKey) {
        accept_waiting(now);
        continue;
      }
      auto slot = slots_.find(event.key);
      if (slot == slots_.end()) continue;
      slot->second.connection->on_ready(event, now);
      settle(event.key, now);
    }
    if (woken) {
      for (const auto& connection : core_->take_posted()) {
        auto slot = slots_.find(connection->key());
        if (slot == slots_.end() || slot->second.connection != connection) continue;
        connection->on_posted(now);
        settle(connection->key(), now);
      }
    }
    while (auto due = timers_.pop_due(now)) {
      auto slot = slots_.find(due->key);
      if (slot == slots_.end() || slot->second.reminder != due->when) continue;
      slot->second.reminder.reset();
      slot->second.connection->on_time(now);
      settle(due->key, now);
    }
    if (release_at_ && now >= *release_at_) release_freed_memory();
    if (accept_again_at_ && now >= *accept_again_at_) {
      accept_again_at_.reset();
      if (auto added = core_->poller.add(listen_fd_, kListenKey, Interest{true, false}); added) {
        accept_waiting(now);
      } else {
        accept_again_at_ = now + kShortageRetry;
      }
    }
  }

  for (auto& [key, slot] : slots_) {
    if (slot.registered) core_->poller.remove(slot.connection->fd());
    slot.connection->stop();
  }
  slots_.clear();
  waiting_.clear();
  timers_.clear();
  core_->take_posted();
}

void ConnectionLoop::pause_accepting(Clock::time_point now) {
  core_->poller.remove(listen_fd_);
  accept_again_at_ = now + kShortageRetry;
}

void ConnectionLoop::accept_waiting(Clock::time_point now) {
  if (!accepting_ || accept_again_at_) return;
  const std::size_t cap = connection_cap();
  for (int i = 0; i < kAcceptBurst; ++i) {
    // At the cap a waiting connection makes room, once a new one is there.
    const bool full = slots_.size() >= cap;
    if (full && waiting_.empty()) {
      pause_accepting(now);
      return;
    }
    auto accepted = accept_connection(listen_fd_);
    if (!accepted) {
      const int err = accepted.error();
      if (err == EINTR || err == ECONNABORTED) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) return;
      if (is_descriptor_shortage(err) && close_longest_waiting(now)) continue;
      if (is_passing_shortage(err)) {
        pause_accepting(now);
        return;
      }
      core_->poller.remove(listen_fd_);
      core_->queue.fail(os_error_text(err));
      accepting_ = false;
      return;
    }
    if (full) close_longest_waiting(now);
    const int fd = *accepted;
    prepare_accepted_socket(fd);
    const std::uint64_t key = next_key_++;
    auto connection = std::make_shared<Connection>(fd, key, core_);
    if (!core_->poller.add(fd, key, Interest{true, false})) {
      // No room to watch this client: it is closed, the others go on.
      connection->stop();
      continue;
    }
    Slot slot;
    slot.connection = std::move(connection);
    slot.interest = Interest{true, false};
    slot.registered = true;
    slots_.emplace(key, std::move(slot));
    peak_connections_ = std::max(peak_connections_, slots_.size());
    settle(key, now);  // waiting for its first request from now on
  }
}

bool ConnectionLoop::close_longest_waiting(Clock::time_point now) {
  while (!waiting_.empty()) {
    const std::uint64_t key = waiting_.front();
    // Bytes may have come that the loop has not read yet (a connection
    // accepted in this round, say): read them first, so that a request on
    // its way is not taken for an idle connection.
    slots_.find(key)->second.connection->on_ready(ReadyEvent{key, true, false, false}, now);
    settle(key, now);
    if (waiting_.empty() || waiting_.front() != key) continue;  // it no longer waits
    auto slot = slots_.find(key);
    slot->second.connection->stop();
    forget(slot, now);
    return true;
  }
  return false;
}

void ConnectionLoop::forget(Slots::iterator slot, Clock::time_point now) {
  if (slot->second.waiting_since) waiting_.erase(slot->second.waiting_entry);
  if (slot->second.registered) core_->poller.remove(slot->second.connection->fd());
  slots_.erase(slot);
  if (peak_connections_ >= kReleaseAfterPeak && slots_.size() * 8 <= peak_connections_)
    release_at_ = now + kReleaseDelay;  // once the closing has settled
}

void ConnectionLoop::settle(std::uint64_t key, Clock::time_point now) {
  auto found = slots_.find(key);
  if (found == slots_.end()) return;
  Slot& slot = found->second;
  Connection::Outlook outlook = slot.connection->settle(now);
  if (!outlook.ended && outlook.interest != slot.interest) {
    if (!outlook.interest.any()) {
      // Not watched at all: a hang-up would otherwise be reported forever.
      core_->poller.remove(slot.connection->fd());
      slot.registered = false;
    } else if (!slot.registered) {
      slot.registered = core_->poller.add(slot.connection->fd(), key, outlook.interest).has_value();
      if (!slot.registered) {
        slot.connection->stop();
        outlook.ended = true;
      }
    } else {
      (void)core_->poller.modify(slot.connection->fd(), key, outlook.interest);
    }
    slot.interest = outlook.interest;
  }
  if (outlook.ended) {
    forget(found, now);
    return;
  }
  if (outlook.waiting_since != slot.waiting_since) {
    // Waiting from now on (or no longer): to the back of the list, as the
    // shortest waiting, or off it.
    if (slot.waiting_since) waiting_.erase(slot.waiting_entry);
    if (outlook.waiting_since) slot.waiting_entry = waiting_.insert(waiting_.end(), key);
    slot.waiting_since = outlook.waiting_since;
  }
  if (outlook.deadline && (!slot.reminder || *outlook.deadline < *slot.reminder)) {
    timers_.push(*outlook.deadline, key);
    slot.reminder = outlook.deadline;
  }
}

void ConnectionLoop::release_freed_memory() {
  release_at_.reset();
  peak_connections_ = slots_.size();
  slots_.rehash(0);  // the bucket array shrinks to what is left
  give_back_freed_memory();
}

}  // namespace lumivex::http
