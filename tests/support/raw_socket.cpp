/*
 * Wraps one loopback TCP socket so tests can send exact bytes, half-close, abort with a reset, and
 * read replies with an idle timeout. read_until keeps any bytes received past the marker in
 * pending_, so the next read starts with them, and peer_closed answers false while such bytes
 * wait. A negative descriptor marks a failed or reset connection, and the methods then skip the
 * socket.
 */
#include "support/raw_socket.h"

#include "support/loopback_load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lumivex::test {

RawConnection::RawConnection(std::uint16_t port) : fd_(connect_loopback(port)) {}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) { return fd_ >= 0 && send_all(fd_, bytes); }

void RawConnection::shutdown_send() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void RawConnection::reset() {
  if (fd_ < 0) return;
  // A linger of zero seconds makes close drop unsent data and send RST instead of an orderly FIN.
  linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd_);
  // Marking the descriptor closed keeps the destructor from closing it a second time.
  fd_ = -1;
}

std::string RawConnection::read_until(std::string_view marker, std::chrono::milliseconds idle) {
  std::string out = std::move(pending_);
  pending_.clear();
  // An empty marker never matches, so the loop runs until close, error or idle timeout;
  // read_until_close relies on this.
  while (fd_ >= 0 && (marker.empty() || out.find(marker) == std::string::npos)) {
    pollfd p{fd_, POLLIN, 0};
    // The idle timeout restarts on each poll, so a peer that keeps trickling bytes keeps the read
    // going.
    int ready = ::poll(&p, 1, static_cast<int>(idle.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[16384];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  if (!marker.empty()) {
    auto at = out.find(marker);
    if (at != std::string::npos) {
      // Example: marker "\r\n\r\n" found at 10 in 20 bytes returns the first 14 bytes and saves
      // the last 6 in pending_.
      pending_ = out.substr(at + marker.size());
      out.resize(at + marker.size());
    }
  }
  return out;
}

std::string RawConnection::read_until_close(std::chrono::milliseconds idle) {
  return read_until({}, idle);
}

bool RawConnection::peer_closed(std::chrono::milliseconds wait) {
  if (fd_ < 0 || !pending_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte;
  ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK);
  // MSG_PEEK leaves any data queued; a zero-byte read is end of stream, and a reset also counts as
  // closed.
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds idle) {
  RawConnection connection(port);
  if (!connection.send(bytes)) return {};
  return connection.read_until_close(idle);
}

}  // namespace lumivex::test
