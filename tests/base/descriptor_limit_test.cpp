#include "base/descriptor_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace lumivex {
namespace {

// In a child, so the test process keeps its own limit: true when the soft
// limit, lowered first, came back up to the hard one.
bool raised_in_child() {
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max < 128) ::_exit(2);
    const rlim_t hard = files.rlim_max;
    files.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(3);
    if (!raise_descriptor_limit_to_hard()) ::_exit(4);
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(5);
    ::_exit(files.rlim_cur == hard ? 0 : 6);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DescriptorLimit, RaisesTheSoftLimitToTheHardOne) {
  EXPECT_TRUE(raised_in_child());
  EXPECT_TRUE(raise_descriptor_limit_to_hard());  // already there: nothing to do
}

}  // namespace
}  // namespace lumivex
