// The loop thread's time limits: (time, key) entries, earliest first. An
// entry is only a reminder: whoever pops it checks whether its key still has
// that limit. Loop thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <queue>
#include <vector>

#include "http_server/server_core.h"

namespace lumivex::http {

class DeadlineQueue {
 public:
  struct Entry {
    Clock::time_point when;
    std::uint64_t key;
    bool operator>(const Entry& other) const { return when > other.when; }
  };

  void push(Clock::time_point when, std::uint64_t key) { entries_.push({when, key}); }

  std::optional<Clock::time_point> earliest() const {
    if (entries_.empty()) return std::nullopt;
    return entries_.top().when;
  }

  // The earliest entry if it is due at `now`, taken off the queue.
  std::optional<Entry> pop_due(Clock::time_point now) {
    if (entries_.empty() || entries_.top().when > now) return std::nullopt;
    Entry due = entries_.top();
    entries_.pop();
    return due;
  }

  void clear() { entries_ = {}; }

 private:
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> entries_;
};

}  // namespace lumivex::http
