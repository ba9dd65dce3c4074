// Threads with an explicit stack size and an optional name.
//
// spawn_thread() starts `body` on a new POSIX thread. The name (empty: none)
// is what current_thread_name() answers on that thread and what fatal reports
// show; it is also given to the system (cut to its 15-byte limit). Returns the
// thread or the system's error number. Callable from any thread.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex {

struct ThreadOptions {
  std::string name;           // empty: the thread has no name
  std::size_t stack_size = 0; // 0: the runtime default (2 MiB)
};

inline constexpr std::size_t kDefaultThreadStackSize = 2 * 1024 * 1024;

class Thread {
 public:
  Thread() = default;
  explicit Thread(pthread_t handle) : handle_(handle), joinable_(true) {}
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // detaches a thread that was neither joined nor detached

  void join();
  void detach();

 private:
  pthread_t handle_{};
  bool joinable_ = false;
};

tl::expected<Thread, int> spawn_thread(ThreadOptions options, std::function<void()> body);

// Names the calling thread (used for the main thread at process start).
void set_current_thread_name(std::string_view name);

// The name given to the calling thread, or empty when it has none.
std::string_view current_thread_name();

}  // namespace lumivex
