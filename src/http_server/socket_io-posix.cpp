// POSIX sockets behind socket_io.h.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <cerrno>

#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

#ifdef MSG_NOSIGNAL
// Passed to each sendmsg so that sending on a connection the peer has closed fails with EPIPE
// instead of raising SIGPIPE.
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

}  // namespace

tl::expected<void, int> set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<int, int> accept_connection(int listen_fd) {
#ifdef __linux__
  // accept4 sets close-on-exec and non-blocking in the same call that accepts.
  int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
  int fd = ::accept(listen_fd, nullptr, nullptr);
  // Without accept4 both flags are set after the accept, and failures to set them are not
  // reported.
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    (void)set_nonblocking(fd);
  }
#endif
  if (fd < 0) return tl::unexpected(errno);
  return fd;
}

void prepare_accepted_socket(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
}

tl::expected<std::size_t, int> receive_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    // EINTR is retried; a zero count from recv is the peer's orderly end and is returned as it is.
    ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return tl::unexpected(errno);
  }
}

tl::expected<void, int> send_bytes(int fd, const ReplyBytes& bytes, std::size_t& offset) {
  const std::string_view pieces[] = {bytes.head, bytes.body, bytes.tail};
  // Each pass rebuilds the iovecs from offset, so a partial send resumes mid-piece: with head 100,
  // body 50 and tail 5 bytes, offset 120 skips the head, starts the body at its byte 20 and sends
  // 30 plus 5 bytes.
  while (offset < bytes.size()) {
    iovec iov[3];
    int count = 0;
    std::size_t skip = offset;
    for (std::string_view piece : pieces) {
      if (skip >= piece.size()) {
        skip -= piece.size();
        continue;
      }
      iov[count].iov_base = const_cast<char*>(piece.data() + skip);
      iov[count].iov_len = piece.size() - skip;
      ++count;
      skip = 0;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = count;
    ssize_t n = ::sendmsg(fd, &msg, kNoSignal | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full socket is not an error: success comes back with offset short of the size, and the
      // rest waits for a later call.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
      return tl::unexpected(errno);
    }
    offset += static_cast<std::size_t>(n);
  }
  return {};
}

std::optional<std::size_t> queued_for_peer(int fd) {
#if defined(__linux__)
  int queued = 0;
  // A failed ioctl or a negative count is reported as unknown.
  if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<std::size_t>(queued);
#elif defined(SO_NWRITE)
  int queued = 0;
  socklen_t length = sizeof queued;
  if (::getsockopt(fd, SOL_SOCKET, SO_NWRITE, &queued, &length) != 0 || queued < 0)
    return std::nullopt;
  return static_cast<std::size_t>(queued);
#else
  (void)fd;
  return std::nullopt;
#endif
}

}  // namespace lumivex::http
