/*
 * Tests open_image_file, which opens a path for reading and returns either a file descriptor or an
 * error text. The first test checks that a regular file comes back in blocking mode and its
 * contents can be read. The second test makes a named pipe, a listening Unix socket, a character
 * device, a folder and a missing path. It checks that each is refused within five seconds, with a
 * message that names the kind of file or gives the OS error.
 */
#include "shell/plugins/image_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lumivex::shell {
namespace {

using namespace std::chrono_literals;

TEST(ImageFile, OpensARegularFileForBlockingReads) {
  test::TempDir dir;
  std::string path = dir.path() + "/a.png";
  std::ofstream(path) << "png";
  auto fd = open_image_file(path);
  ASSERT_TRUE(fd) << fd.error();
  // The descriptor must not be left with O_NONBLOCK set.
  EXPECT_EQ(::fcntl(*fd, F_GETFL) & O_NONBLOCK, 0);
  char bytes[4] = {};
  // Three bytes go into a zeroed four-byte buffer, so it stays NUL-terminated for EXPECT_STREQ.
  EXPECT_EQ(::read(*fd, bytes, sizeof bytes), 3);
  EXPECT_STREQ(bytes, "png");
  ::close(*fd);
}

// Every kind of file other than a regular one is refused at once, by kind:
// a named pipe without a writer would otherwise hold open() for ever.
TEST(ImageFile, RefusesEveryOtherKindAtOnce) {
  test::TempDir dir;
  std::string fifo = dir.path() + "/pipe";
  // No process ever opens this pipe for writing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string socket_path = dir.path() + "/socket";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path has a fixed size and must also hold the terminating NUL, hence the strict comparison.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Binding creates the socket file at socket_path; it stays until the directory is removed.
  ASSERT_EQ(::listen(listener, 1), 0);

  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {fifo, "not a regular file but a named pipe"},
      {socket_path, "not a regular file but a socket"},
      {"/dev/null", "not a regular file but a character device"},
      {dir.path(), "not a regular file but a folder"},
      {dir.path() + "/missing.png", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto started = std::chrono::steady_clock::now();
    auto fd = open_image_file(c.path);
    // The bound is generous, yet it still catches an open that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.path;
    ASSERT_FALSE(fd) << c.path;
    // A missing path gives the OS message followed by its error number.
    EXPECT_EQ(fd.error(), "cannot read image file `" + c.path + "`: " + c.why);
  }
  ::close(listener);
}

}  // namespace
}  // namespace lumivex::shell
