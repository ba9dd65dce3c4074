// Poller on Linux epoll, woken through an eventfd.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "http_server/poller.h"

namespace lumivex::http {
namespace {

// The wake-up descriptor's key; connections and the listener use others.
constexpr std::uint64_t kWakeKey = ~std::uint64_t{0};
// At most this many events come back per wait; further ready descriptors stay ready, since this is
// level-triggered, and are reported by the next wait.
constexpr int kEventsPerWait = 256;

// Hang-up and error are not asked for here because epoll reports them for every registered
// descriptor anyway.
std::uint32_t epoll_events(Interest interest) {
  return (interest.read ? EPOLLIN : 0u) | (interest.write ? EPOLLOUT : 0u);
}

}  // namespace

tl::expected<Poller, int> Poller::create() {
  int poll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (poll_fd < 0) return tl::unexpected(errno);
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    int err = errno;
    ::close(poll_fd);
    return tl::unexpected(err);
  }
  // The Poller owns both descriptors from here on, so if registering the wake-up descriptor fails,
  // the local's destructor closes them.
  Poller poller(poll_fd, wake_fd);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kWakeKey;
  if (::epoll_ctl(poll_fd, EPOLL_CTL_ADD, wake_fd, &event) != 0) return tl::unexpected(errno);
  return poller;
}

// The moved-from poller is left holding -1 for both descriptors, so its destructor closes nothing.
Poller::Poller(Poller&& other) noexcept
    : poll_fd_(std::exchange(other.poll_fd_, -1)), wake_fd_(std::exchange(other.wake_fd_, -1)) {}

Poller::~Poller() {
  if (poll_fd_ >= 0) ::close(poll_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

tl::expected<void, int> Poller::add(int fd, std::uint64_t key, Interest interest) {
  return control(EPOLL_CTL_ADD, fd, key, interest);
}

tl::expected<void, int> Poller::modify(int fd, std::uint64_t key, Interest interest) {
  return control(EPOLL_CTL_MOD, fd, key, interest);
}

tl::expected<void, int> Poller::control(int operation, int fd, std::uint64_t key,
                                        Interest interest) {
  epoll_event event{};
  event.events = epoll_events(interest);
  event.data.u64 = key;
  if (::epoll_ctl(poll_fd_, operation, fd, &event) != 0) return tl::unexpected(errno);
  return {};
}

// The result is ignored, so removing a descriptor that was never added has no visible effect.
void Poller::remove(int fd) {
  epoll_event unused{};
  ::epoll_ctl(poll_fd_, EPOLL_CTL_DEL, fd, &unused);
}

bool Poller::wait(std::vector<ReadyEvent>& ready, int timeout_ms) {
  ready.clear();
  epoll_event events[kEventsPerWait];
  // On failure, for example EINTR, n is -1, the loop does not run, and `ready` stays empty with
  // woken false.
  int n = ::epoll_wait(poll_fd_, events, kEventsPerWait, timeout_ms);
  bool woken = false;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.u64 == kWakeKey) {
      std::uint64_t count;
      // The eventfd is non-blocking and not a semaphore, so the first read takes and zeroes the
      // whole counter and the next fails with EAGAIN, ending the loop.
      while (::read(wake_fd_, &count, sizeof count) > 0) {
      }
      woken = true;
      continue;
    }
    const std::uint32_t got = events[i].events;
    ready.push_back({events[i].data.u64, (got & EPOLLIN) != 0, (got & EPOLLOUT) != 0,
                     (got & (EPOLLHUP | EPOLLERR)) != 0});
  }
  return woken;
}

// Each write adds to the eventfd counter, so several wake() calls before one wait are reported as
// a single wake-up.
void Poller::wake() {
  std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

}  // namespace lumivex::http
