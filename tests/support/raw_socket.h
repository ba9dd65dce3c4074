// Test support: raw TCP bytes to and from a loopback port, for tests where
// the exact bytes on the wire are the point.
//
// Use from one thread per connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivex::test {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; connected() tells whether it worked.
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all bytes; false when the connection refused them.
  bool send(std::string_view bytes);
  // Shuts down the sending direction (the peer then reads end of stream).
  void shutdown_send();
  // Closes the connection with a reset (RST) instead of an orderly close.
  void reset();
  // Reads until the peer closes or nothing arrives for `idle`.
  std::string read_until_close(std::chrono::milliseconds idle = std::chrono::seconds(3));
  // Reads until the bytes read so far contain `marker` (then returns them all),
  // the peer closes, or nothing arrives for `idle`.
  std::string read_until(std::string_view marker,
                         std::chrono::milliseconds idle = std::chrono::seconds(3));
  // True when the peer has closed (end of stream within `wait`), with no data.
  bool peer_closed(std::chrono::milliseconds wait = std::chrono::seconds(3));

 private:
  int fd_ = -1;
  std::string pending_;
};

// Connects, sends `bytes`, and reads until the peer closes or nothing arrives
// for `idle`.
std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds idle = std::chrono::seconds(3));

}  // namespace lumivex::test
