// The shell's worker threads for asynchronous command tasks.
//
// spawn() may be called from any thread; tasks run in submission order on
// whichever worker is free. The workers start with the pool; failing to start
// one is an unrecoverable stop. The destructor finishes queued tasks and joins
// the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "base/thread.h"
#include "shell/plugin.h"

namespace lumivex::shell {

class TaskPool final : public TaskRunner {
 public:
  explicit TaskPool(std::size_t workers);
  ~TaskPool() override;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task) override;

 private:
  void work();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<Thread> workers_;
};

}  // namespace lumivex::shell
