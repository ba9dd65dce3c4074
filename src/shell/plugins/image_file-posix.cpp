#include "shell/plugins/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "base/os_error.h"

namespace lumivex::shell {
namespace {

std::string_view kind_of_file(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "of an unknown kind";
}

}  // namespace

tl::expected<int, std::string> open_image_file(const std::string& path) {
  auto refused = [&](std::string_view why) {
    return tl::unexpected(fmt::format("cannot read image file `{}`: {}", path, why));
  };
  auto not_regular = [&](mode_t mode) {
    return refused(fmt::format("not a regular file but {}", kind_of_file(mode)));
  };
  // Non-blocking, so that a pipe or device answers at once; the kind is then
  // read from the open file, not from a name that may change meanwhile.
  struct stat status {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int number = errno;
    // A socket cannot be opened at all (ENXIO): its kind tells more.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      return not_regular(status.st_mode);
    }
    return refused(os_error_text(number));
  }
  if (::fstat(fd, &status) != 0) {
    int number = errno;
    ::close(fd);
    return refused(os_error_text(number));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return not_regular(status.st_mode);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int number = errno;
    ::close(fd);
    return refused(os_error_text(number));
  }
  return fd;
}

}  // namespace lumivex::shell
