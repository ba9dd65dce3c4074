/*
 * Gives the root authorities' PEM text either from bytes linked into the program or from a file
 * read whole; a file is accepted once it holds a certificate begin marker, and its certificates
 * are not parsed here.
 */
#include "https_client/root_authorities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <fmt/format.h>

#include "base/os_error.h"

namespace lumivex::https {

extern const unsigned char kMozillaRoots[];
extern const std::size_t kMozillaRoots_size;

std::string_view builtin_root_authorities() {
  return {reinterpret_cast<const char*>(kMozillaRoots), kMozillaRoots_size};
}

tl::expected<std::string, std::string> read_root_authorities(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::make_unexpected(fmt::format("{}: {}", path, os_error_text(errno)));
  std::string text;
  char block[16384];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      // An interrupted read is retried, and only any other failure ends the read.
      if (errno == EINTR) continue;
      // errno is saved first because close() may overwrite it.
      const int error = errno;
      ::close(fd);
      return tl::make_unexpected(fmt::format("{}: {}", path, os_error_text(error)));
    }
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // A file that is empty or holds no PEM certificate fails here, so a zero-byte file gives
  // "{path}: no certificate".
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return tl::make_unexpected(fmt::format("{}: no certificate", path));
  }
  return text;
}

}  // namespace lumivex::https
