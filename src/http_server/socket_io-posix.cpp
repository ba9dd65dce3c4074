// POSIX sockets behind socket_io.h.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "http_server/socket_io.h"

namespace lumivex::http {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

constexpr std::size_t kReceiveSize = 16 * 1024;
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 1024 * 1024;

}  // namespace

tl::expected<int, int> accept_connection(int listen_fd) {
#ifdef __linux__
  int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
#else
  int fd = ::accept(listen_fd, nullptr, nullptr);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
  if (fd < 0) return tl::unexpected(errno);
  return fd;
}

tl::expected<void, int> make_wake_pipe(int ends[2]) {
#ifdef __linux__
  if (::pipe2(ends, O_CLOEXEC) != 0) return tl::unexpected(errno);
#else
  if (::pipe(ends) != 0) return tl::unexpected(errno);
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#endif
  return {};
}

void prepare_accepted_socket(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
}

tl::expected<std::size_t, int> receive_some(int fd, InputBuffer& in) {
  char* space = in.space(kReceiveSize);
  for (;;) {
    ssize_t n = ::recv(fd, space, in.space_size(), 0);
    if (n >= 0) {
      in.commit(static_cast<std::size_t>(n));
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) return tl::unexpected(errno);
  }
}

tl::expected<bool, int> wait_readable(int fd, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return tl::unexpected(errno);
  }
}

tl::expected<void, int> send_bytes(int fd, const ReplyBytes& bytes, std::size_t& offset,
                                   bool block) {
  const std::string_view pieces[] = {bytes.head, bytes.body, bytes.tail};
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
    ssize_t n = ::sendmsg(fd, &msg, kNoSignal | (block ? 0 : MSG_DONTWAIT));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (!block && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
      return tl::unexpected(errno);
    }
    offset += static_cast<std::size_t>(n);
  }
  return {};
}

void send_text_now(int fd, std::string_view text) {
  ::send(fd, text.data(), text.size(), kNoSignal | MSG_DONTWAIT);
}

void close_gently(int fd) {
  ::shutdown(fd, SHUT_WR);
  auto deadline = std::chrono::steady_clock::now() + kLingerTime;
  std::size_t drained = 0;
  char sink[4096];
  while (drained < kLingerBytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto readable = wait_readable(fd, left);
    if (!readable || !*readable) break;
    ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace lumivex::http
