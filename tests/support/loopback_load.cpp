/*
 * Opens plain TCP connections to a loopback port and sends GET /ping on them to see that the
 * server answers, and sets descriptor limits of this or another process. open_idle_connections()
 * connects in batches and pings after each batch on a fresh connection. Descriptors opened here go
 * to the caller to close.
 */
#include "support/loopback_load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace lumivex::test {
namespace {

// Below a listen backlog of 128, so a whole batch plus the ping's connection fits in the queue at
// once.
constexpr std::size_t kBatch = 100;

}  // namespace

bool raise_descriptor_limit(std::size_t count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // When the limit is already high enough nothing is changed; raising rlim_max above its current
  // value needs privilege, so setrlimit may refuse.
  if (limit.rlim_cur >= count) return true;
  limit.rlim_cur = count;
  if (limit.rlim_max < count) limit.rlim_max = count;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool limit_descriptors_of(pid_t pid, std::size_t count) {
  rlimit limit{static_cast<rlim_t>(count), static_cast<rlim_t>(count)};
  return ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

int connect_loopback(std::uint16_t port, int receive_buffer) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Set before connect, because the receive window is offered during the handshake.
  if (receive_buffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of SIGPIPE; partial sends continue from
    // where they stopped.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::chrono::microseconds> ping_on_new_connection(std::uint16_t port,
                                                                std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  int fd = connect_loopback(port);
  if (fd < 0) return std::nullopt;
  std::string reply;
  bool whole = false;
  if (send_all(fd, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
    char buffer[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      // Each poll waits only for what is left of the one deadline, so a reply that trickles in
      // still ends at limit.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // Connection: close makes the server close after the reply, so end of stream marks the
        // whole reply; an error or a timeout does not.
        whole = n == 0;
        break;
      }
      reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!whole || reply.rfind("HTTP/1.1 200 ", 0) != 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

bool ping_on_open_connection(int fd, std::chrono::milliseconds limit) {
  if (!send_all(fd, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return false;
  pollfd p{fd, POLLIN, 0};
  char buffer[512];
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n >= 12 && std::string_view(buffer, 12) == "HTTP/1.1 200";
}

bool open_idle_connections(std::uint16_t port, std::size_t count, std::vector<int>& fds) {
  std::size_t opened = 0;
  while (opened < count) {
    for (std::size_t i = 0; i < kBatch && opened < count; ++i, ++opened) {
      int fd = connect_loopback(port);
      if (fd < 0) return false;
      fds.push_back(fd);
    }
    // On failure fds keeps what was opened so far, for close_all(); a count of 250 makes batches
    // of 100, 100 and 50, each followed by one ping.
    if (!ping_on_new_connection(port)) return false;
  }
  return true;
}

void close_all(std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
  fds.clear();
}

}  // namespace lumivex::test
