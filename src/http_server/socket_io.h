// Socket steps of the server's threads and the consumer: accepting, the
// accepting thread's wake-up pipe, receiving into an InputBuffer, sending reply bytes without
// SIGPIPE, waiting with a time limit, and closing so that a reply is not lost to a reset. Errors
// are errno values. Any thread, one socket per caller at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include <tl/expected.hpp>

#include "http_server/input_buffer.h"
#include "http_server/reply_writer.h"

namespace lumivex::http {

// Accepts one connection (close-on-exec); the errno value on failure.
tl::expected<int, int> accept_connection(int listen_fd);

// A close-on-exec pipe: ends[0] to read, ends[1] to write.
tl::expected<void, int> make_wake_pipe(int ends[2]);

// TCP_NODELAY, and no SIGPIPE where the system sets that per socket.
void prepare_accepted_socket(int fd);

// Receives what is there (blocking until something is); 0 at the peer's end.
tl::expected<std::size_t, int> receive_some(int fd, InputBuffer& in);

// Waits until `fd` is readable; false when `timeout` passed first.
tl::expected<bool, int> wait_readable(int fd, std::chrono::milliseconds timeout);

// Sends bytes[offset..]; with `block` false stops when the socket is full.
// Advances `offset`.
tl::expected<void, int> send_bytes(int fd, const ReplyBytes& bytes, std::size_t& offset,
                                   bool block);

// Sends a short text, once, without blocking; the result is ignored.
void send_text_now(int fd, std::string_view text);

// Ends our side, reads what the client still sends for a short while so its
// reply is not reset away, then shuts the socket.
void close_gently(int fd);

}  // namespace lumivex::http
