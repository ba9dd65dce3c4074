/*
 * Checks that spawn_thread gives the new thread the requested name and stack size, and that empty
 * settings leave the thread unnamed.
 */
#include "base/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace lumivex {
namespace {

TEST(SpawnThread, NameAndStackSizeReachTheThread) {
  std::string seen_name = "unset";
  std::size_t seen_stack = 0;
  auto thread = spawn_thread({.name = "context", .stack_size = 8 * 1024 * 1024}, [&] {
    seen_name = std::string(current_thread_name());
    pthread_attr_t attr;
    // Reads the running thread's actual attributes with the glibc extension, not the requested
    // ones.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen_stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(thread.has_value());
  // The lambda writes locals by reference, so they are read only after join().
  thread->join();
  EXPECT_EQ(seen_name, "context");
  // At least the requested size, since the system may round the stack up.
  EXPECT_GE(seen_stack, 8u * 1024 * 1024);
}

TEST(SpawnThread, UnnamedThreadHasNoName) {
  std::string seen_name = "unset";
  auto thread = spawn_thread({}, [&] { seen_name = std::string(current_thread_name()); });
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_EQ(seen_name, "");
}

}  // namespace
}  // namespace lumivex
