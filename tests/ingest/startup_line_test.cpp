/*
 * Checks the startup-line helpers. The listening and bind-failure texts must match byte for byte,
 * each ending in a newline. write_line_whole must flush what it writes, report success when the
 * stream's descriptor is already closed, and report a full device as a failure that carries errno
 * ENOSPC.
 */
#include "ingest/startup_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "support/fixture_required.h"
#include "support/temp_dir.h"

namespace lumivex::ingest {
namespace {

TEST(StartupLine, Texts) {
  EXPECT_EQ(listening_line(47821), "[Ingest] companion listening on 127.0.0.1:47821\n");
  EXPECT_EQ(bind_failure_line(47821, "Address already in use (os error 98)"),
            "[Ingest] couldn't bind 127.0.0.1:47821: Address already in use (os error 98) "
            "(another Lumivex running?)\n");
}

TEST(StartupLine, WrittenWholeAndFlushed) {
  test::TempDir tmp;
  std::FILE* file = std::fopen((tmp / "out").c_str(), "w");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_line_whole(file, "line\n"));
  // Flushed: visible through another descriptor before the stream closes.
  int fd = ::open((tmp / "out").c_str(), O_RDONLY);
  char buffer[16] = {};
  // Reading 5 bytes through a second descriptor while the stream is still open proves the line
  // left the stdio buffer, not just that it was queued.
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "line\n");
  ::close(fd);
  std::fclose(file);
}

TEST(StartupLine, ClosedDescriptorCountsAsWritten) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* stream = ::fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  ::close(fds[1]);  // the stream's descriptor is now closed: EBADF
  // Closing the pipe's write end under the stream makes the write hit EBADF; the test expects that
  // to count as written rather than as a failure.
  EXPECT_TRUE(write_line_whole(stream, "line\n"));
  ::close(fds[0]);
  std::fclose(stream);
}

TEST(StartupLine, FullDeviceIsAFailureWithItsNumber) {
  std::FILE* full = std::fopen("/dev/full", "w");
  // Hosts without /dev/full report a missing fixture instead of failing the assertions below.
  if (!full) LUMIVEX_FIXTURE_MISSING() << "no /dev/full";
  auto written = write_line_whole(full, "line\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), ENOSPC);
  std::fclose(full);
}

}  // namespace
}  // namespace lumivex::ingest
