// Test support: many connections to a loopback port, for load tests and
// benchmarks. Plain descriptors (close-on-exec), so thousands cost little.
//
// Any thread; a descriptor belongs to whoever opened it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumivex::test {

// Raises this process's descriptor limit to at least `count` (the hard limit
// too, which needs root, when it is lower). False when that was refused.
bool raise_descriptor_limit(std::size_t count);

// Sets the descriptor limit of the running process `pid` (soft and hard) to
// `count`, as on a machine whose limit is low. False when that was refused.
bool limit_descriptors_of(pid_t pid, std::size_t count);

// A connected socket to 127.0.0.1:port, or -1. With `receive_buffer` set,
// SO_RCVBUF is set to it before connecting.
int connect_loopback(std::uint16_t port, int receive_buffer = 0);

// Sends all of `bytes` (without SIGPIPE); false when the socket refused them.
bool send_all(int fd, std::string_view bytes);

// GET /ping on a new connection, closed after the reply: the time until the
// whole reply was there, or nothing when no 200 reply came within `limit`.
std::optional<std::chrono::microseconds> ping_on_new_connection(
    std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(5));

// GET /ping on the open connection `fd`, kept open: true when a 200 reply
// came within `limit` (read in one receive, which a ping reply fits).
bool ping_on_open_connection(int fd, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Opens `count` idle connections into `fds`, in batches below a listen
// backlog of 128, each batch followed by a ping on a new connection: its
// answer shows that the server accepted the whole batch (connections are
// accepted in arrival order). False when a connect or a ping failed.
bool open_idle_connections(std::uint16_t port, std::size_t count, std::vector<int>& fds);

void close_all(std::vector<int>& fds);

}  // namespace lumivex::test
