// Readiness of many sockets at once for the server's event-loop thread:
// register a descriptor with what it waits for (reading, writing), wait
// with a time limit, and get the ready ones by key. wake() interrupts a
// wait from any other thread; every other call belongs to the loop thread.
// Level-triggered: a descriptor stays ready until its condition is used up.
// A hang-up or error is reported even for a descriptor that waits for
// nothing, so one that must not be looked at is removed instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

namespace lumivex::http {

struct Interest {
  bool read = false;
  bool write = false;
  bool any() const { return read || write; }
  bool operator==(const Interest&) const = default;
};

struct ReadyEvent {
  std::uint64_t key = 0;
  bool readable = false;
  bool writable = false;
  bool hung_up = false;  // hang-up or error: reading or writing shows which
};

class Poller {
 public:
  // The errno value when the system gives no poller or wake-up descriptor.
  static tl::expected<Poller, int> create();
  Poller(Poller&& other) noexcept;
  Poller& operator=(Poller&&) = delete;
  Poller(const Poller&) = delete;
  ~Poller();

  tl::expected<void, int> add(int fd, std::uint64_t key, Interest interest);
  tl::expected<void, int> modify(int fd, std::uint64_t key, Interest interest);
  void remove(int fd);

  // Waits up to `timeout_ms` (-1: no limit) and fills `ready` (cleared
  // first). True when wake() was called since the last wait.
  bool wait(std::vector<ReadyEvent>& ready, int timeout_ms);

  void wake();

 private:
  Poller(int poll_fd, int wake_fd) : poll_fd_(poll_fd), wake_fd_(wake_fd) {}
  tl::expected<void, int> control(int operation, int fd, std::uint64_t key, Interest interest);

  int poll_fd_ = -1;
  int wake_fd_ = -1;
};

}  // namespace lumivex::http
