/*
 * Runs a fixed number of worker threads that take tasks from one shared deque under lock_. spawn()
 * appends a task and wakes one worker. The destructor sets stopping_, wakes every worker and joins
 * them. Workers leave only once the queue is empty, so tasks queued before destruction still run.
 */
#include "shell/task_pool.h"

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/os_error.h"

namespace lumivex::shell {

TaskPool::TaskPool(std::size_t workers) {
  for (std::size_t i = 0; i < workers; ++i) {
    auto thread = spawn_thread({"lumivex-worker", 0}, [this] { work(); });
    if (!thread) {
      // A worker that cannot start stops the process; the pool never runs with fewer workers than
      // asked for.
      unrecoverable_stop(
          fmt::format("failed to spawn a shell worker thread: {}", os_error_text(thread.error())));
    }
    workers_.push_back(std::move(*thread));
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(task));
  }
  // Notifying after the lock is released lets the woken worker take the lock at once.
  ready_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      ready_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      // The wait also ends on stopping_, but the worker leaves only on an empty queue, which
      // drains pending tasks.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs without the lock, so other workers and spawn() are not blocked while it runs.
    task();
  }
}

}  // namespace lumivex::shell
