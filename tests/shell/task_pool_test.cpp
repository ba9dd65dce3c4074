/*
 * Checks that a three-worker TaskPool has run all fifty spawned tasks once it is destroyed, each
 * on a thread named lumivex-worker.
 */
#include "shell/task_pool.h"

#include <atomic>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(TaskPool, RunsEveryTaskOnANamedWorkerThread) {
  std::mutex lock;
  std::set<std::string> names;
  std::atomic<int> done{0};
  {
    TaskPool pool(3);
    for (int i = 0; i < 50; ++i) {
      pool.spawn([&] {
        std::lock_guard guard(lock);
        names.insert(std::string(current_thread_name()));
        ++done;
      });
    }
  }  // the destructor finishes the queue
  EXPECT_EQ(done.load(), 50);
  // A set drops repeats, so a single element means all tasks saw that one name.
  EXPECT_EQ(names, (std::set<std::string>{"lumivex-worker"}));
}

}  // namespace
}  // namespace lumivex::shell
