// Socket steps of the server's loop thread and the consumer: accepting
// without blocking, receiving into an InputBuffer, and sending reply bytes
// without SIGPIPE. Errors are errno values. Any thread, one socket per
// caller at a time.
#pragma once

#include <cstddef>
#include <optional>

#include <tl/expected.hpp>

#include "http_server/reply_writer.h"

namespace lumivex::http {

// Makes `fd` non-blocking.
tl::expected<void, int> set_nonblocking(int fd);

// Accepts one connection (close-on-exec, non-blocking); the errno value on
// failure (EAGAIN when none is waiting).
tl::expected<int, int> accept_connection(int listen_fd);

// TCP_NODELAY, and no SIGPIPE where the system sets that per socket.
void prepare_accepted_socket(int fd);

// Receives what is there into `buffer`; 0 at the peer's end, EAGAIN when
// nothing is.
tl::expected<std::size_t, int> receive_some(int fd, char* buffer, std::size_t size);

// Sends bytes[offset..] without blocking, as far as the socket takes them.
// Advances `offset`.
tl::expected<void, int> send_bytes(int fd, const ReplyBytes& bytes, std::size_t& offset);

// Bytes sent on a TCP socket that the system still holds because the peer
// has not taken them yet. Nothing where the system does not tell.
std::optional<std::size_t> queued_for_peer(int fd);

}  // namespace lumivex::http
