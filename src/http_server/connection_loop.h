// The server's event loop: one thread that accepts connections and drives
// every one of them (reading heads and bodies, sending what the consumer
// could not send at once, time limits), so an idle connection costs memory
// only, no thread.
//
// run() is the loop thread's body; stop() may be called from any thread and
// makes run() end soon, with every connection broken off. If accepting fails
// for any reason other than an interrupted call, an aborted connection or a
// passing shortage of descriptors or memory (which are retried), the failure
// is queued for the consumer and no more connections are accepted; those
// already open are still served.
//
// Room for new connections: when accepting fails for want of descriptors,
// or the connections held reach a cap just below the descriptor limit (read
// again at each round of accepting), the connection that has waited longest
// for a request is closed and accepting goes on. With none waiting,
// accepting pauses briefly instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "http_server/connection.h"
#include "http_server/deadline_queue.h"
#include "http_server/server_core.h"

namespace lumivex::http {

class ConnectionLoop {
 public:
  ConnectionLoop(int listen_fd, std::shared_ptr<ServerCore> core);

  void run();
  void stop();

 private:
  struct Slot {
    std::shared_ptr<Connection> connection;
    Interest interest;  // as registered with the poller
    bool registered = false;
    std::optional<Clock::time_point> reminder;       // the earliest entry in timers_
    std::optional<Clock::time_point> waiting_since;  // for a request; then listed in waiting_
    std::list<std::uint64_t>::iterator waiting_entry;
  };
  using Slots = std::unordered_map<std::uint64_t, Slot>;

  void accept_waiting(Clock::time_point now);
  void settle(std::uint64_t key, Clock::time_point now);
  void forget(Slots::iterator slot, Clock::time_point now);  // the connection has ended
  // Closes the connection that has waited longest for a request; false when
  // none waits.
  bool close_longest_waiting(Clock::time_point now);
  void pause_accepting(Clock::time_point now);
  int wait_time(Clock::time_point now) const;
  void release_freed_memory();

  const int listen_fd_;
  const std::shared_ptr<ServerCore> core_;
  std::atomic<bool> stopping_{false};

  // The loop thread's alone.
  Slots slots_;
  std::list<std::uint64_t> waiting_;  // keys of connections waiting for a request, longest first
  DeadlineQueue timers_;
  std::uint64_t next_key_ = 1;
  bool accepting_ = true;
  std::optional<Clock::time_point> accept_again_at_;  // after a passing shortage
  std::size_t peak_connections_ = 0;                  // since memory was last given back
  std::optional<Clock::time_point> release_at_;       // of freed memory
};

}  // namespace lumivex::http
