// Raw loopback sockets for the server tests: connect, send bytes, read a
// reply (framed by Content-Length, chunked, or up to the close) and read
// everything until the peer closes. Each call has a short time limit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivex::http::testing {

class LoopbackClient {
 public:
  explicit LoopbackClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~LoopbackClient() { ::close(fd_); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Everything until the peer closes (or the time limit).
  std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    std::string out = std::move(pending_);
    pending_.clear();
    while (fill(limit)) {
      out += pending_;
      pending_.clear();
    }
    return out;
  }

  // True when the peer closed the connection within `limit`, with no bytes.
  bool closed_by_peer(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    return pending_.empty() && !fill(limit) && eof_;
  }

  // True when nothing arrives within `limit` and the connection is open.
  bool quiet_for(std::chrono::milliseconds limit) {
    return pending_.empty() && !fill(limit) && !eof_;
  }

  // One reply: status line and fields up to the blank line, then the body
  // by its framing. HEAD replies and 1xx/204/304 have none. Gives the raw
  // bytes of the reply, or nothing when it did not arrive whole.
  std::optional<std::string> read_reply(bool head_request = false) {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(std::chrono::seconds(3))) return std::nullopt;
    }
    std::string head = pending_.substr(0, end + 4);
    std::string lower;
    for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int status = std::stoi(head.substr(9, 3));
    std::size_t body_start = end + 4;
    bool bodiless = head_request || status < 200 || status == 204 || status == 304;
    std::size_t total = body_start;
    if (!bodiless) {
      if (lower.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos) {
        std::size_t at = body_start;
        for (;;) {
          std::size_t line_end;
          while ((line_end = pending_.find("\r\n", at)) == std::string::npos) {
            if (!fill(std::chrono::seconds(3))) return std::nullopt;
          }
          std::size_t size = std::stoul(pending_.substr(at, line_end - at), nullptr, 16);
          at = line_end + 2 + size + 2;
          while (pending_.size() < at) {
            if (!fill(std::chrono::seconds(3))) return std::nullopt;
          }
          if (size == 0) break;
        }
        total = at;
      } else if (auto cl = lower.find("\r\ncontent-length: "); cl != std::string::npos) {
        total = body_start + std::stoul(lower.substr(cl + 18));
      } else {
        while (fill(std::chrono::seconds(3))) {
        }
        total = pending_.size();
      }
    }
    while (pending_.size() < total) {
      if (!fill(std::chrono::seconds(3))) return std::nullopt;
    }
    std::string reply = pending_.substr(0, total);
    pending_.erase(0, total);
    return reply;
  }

 private:
  // Reads once into pending_; false at the peer's close or the time limit.
  bool fill(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::string pending_;
};

// The body of a raw reply (after the blank line), still chunk-coded if it was.
inline std::string body_of(const std::string& reply) {
  auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// The head of a raw reply, without the blank line.
inline std::string head_of(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n\r\n"));
}

}  // namespace lumivex::http::testing
