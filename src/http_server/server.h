// HTTP/1.1 server: the companion's stand-in for an HTTP server library.
//
// Threads: Server::start() runs one event-loop thread that accepts
// connections and reads every one of them; it parses request heads (Boost.
// Beast) and pushes requests onto one FIFO queue. next_request() and
// respond() are called by one consumer thread only (the companion thread), so
// handlers run one at a time in queue order. A request is queued only once
// its head is complete, so a client that stalls holds nothing but its own
// buffers. respond() sends what the socket takes at once; the loop sends the
// rest as the client takes it. An idle connection costs a little memory and
// no thread. When accepting fails for want of descriptors, or the held
// connections reach a cap just below the descriptor limit, connections that
// wait for a request are closed, the longest idle first, to make room; one
// with a request in progress is never closed for this.
//
// What the layer does by itself: Server and Date fields ahead of the
// consumer's own; Content-Length framing, or chunked for HTTP/1.1 bodies of
// 32,768 bytes and more (a TE field naming chunked or identity decides
// instead); no body for HEAD, 1xx, 204 and 304; 505 for HTTP/2.0 and HTTP/3.0
// request lines; 400 (empty body, then close) for malformed or non-ASCII
// request and header lines; 431 and close for a head over 64 KiB or with more
// than 100 fields; 417 and close for an Expect other than 100-continue; one
// interim 100 when the body of an Expect: 100-continue request is first read;
// keep-alive, with an unread body dropped (or the connection closed after
// the reply when that body is long or may never come); the time limits of
// ServerSettings. HTTP/0.9 request lines are served with the bare body, then
// the connection closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace lumivex::http {

struct HeaderField {
  std::string name;
  std::string value;
};

struct BodyRead {
  std::string bytes;       // the body as far as it arrived, at most the limit
  bool too_large = false;  // the body is longer than the limit (reading stopped there)
  bool complete = true;    // false: reading failed or timed out part-way
};

// One parsed request, owned by the consumer until it is answered.
class Request {
 public:
  virtual ~Request() = default;
  // The method word exactly as sent ("GET", "post", "BREW", ...).
  virtual std::string_view method() const = 0;
  // The request target exactly as it stood in the request line.
  virtual std::string_view target() const = 0;
  // Header fields in arrival order, repeated names included.
  virtual const std::vector<HeaderField>& fields() const = 0;
  // Reads the body to its end, keeping at most `limit` bytes. On first use,
  // answers "Expect: 100-continue" with one interim 100 (a failure to write
  // it is ignored). Gives up when no data arrives for `idle_timeout`, or when
  // the server's body idle limit passes first. A body longer than `limit` is
  // read no further (too_large); after that, or after a failure, the
  // connection is closed once the reply is sent. A second call gives an
  // empty body.
  virtual BodyRead read_body(std::size_t limit, std::chrono::milliseconds idle_timeout) = 0;
};

// A reply as the consumer builds it. It starts with one default Content-Type
// field of a plain-text type; set_field() replaces a field of the same name
// (ASCII case-insensitive) in its place, or appends a new one. Framing fields
// (Content-Length, Transfer-Encoding, Connection) are the layer's own: such
// fields set here are not sent.
class Reply {
 public:
  Reply(std::uint16_t status, std::string body);

  void set_field(std::string_view name, std::string value);
  void append_field(std::string name, std::string value);

  std::uint16_t status() const { return status_; }
  const std::vector<HeaderField>& fields() const { return fields_; }
  const std::string& body() const { return body_; }
  std::string& body() { return body_; }

 private:
  std::uint16_t status_;
  std::vector<HeaderField> fields_;
  std::string body_;
};

// Time limits on clients, so that one that stalls is closed instead of held
// for good.
struct ServerSettings {
  // From the first byte of a request head to its end; past it the
  // connection is closed (after the replies it is owed).
  std::chrono::milliseconds head_time_limit{std::chrono::seconds(30)};
  // Longest pause in a body that is due (after the head, or after the 100);
  // past it the body counts as failed, the consumer's read gives what came,
  // and the connection closes after the reply.
  std::chrono::milliseconds body_idle_limit{std::chrono::seconds(10)};
  // Longest time for a whole body, from when it is due (after the head, or
  // after the 100), less any time the consumer left it unread; past it the
  // body counts as failed as above. A client that sends a byte now and then
  // holds the consumer no longer than this.
  std::chrono::milliseconds body_time_limit{std::chrono::seconds(10)};
  // Longest time that reply bytes wait without the client taking any; past
  // it the connection is closed.
  std::chrono::milliseconds send_limit{std::chrono::seconds(30)};
  // A connection that waits for a request (nothing received yet, or idle
  // between keep-alive requests) is closed after this long.
  std::chrono::milliseconds idle_limit{std::chrono::seconds(75)};
};

struct Listener {
  int fd = -1;             // a listening TCP socket, owned by whoever holds it
  std::uint16_t port = 0;  // the local port read back from the socket
};

// Opens a listening TCP socket on a literal IPv4 address (no name lookup):
// SO_REUSEADDR, bind, listen(backlog), local address read back. On failure
// the text is "{description} (os error {number})".
tl::expected<Listener, std::string> listen_ipv4(std::string_view address, std::uint16_t port,
                                                int backlog);

class Server {
 public:
  // Takes over the listening socket and starts the loop thread. A failure to
  // start that thread is the unrecoverable stop "failed to spawn thread: ...".
  static std::unique_ptr<Server> start(Listener listener, ServerSettings settings = {});
  // Stops accepting, closes every connection and waits for the loop thread.
  virtual ~Server() = default;

  // Blocks until a request is queued. Gives an error once accepting has
  // failed (for a reason other than an interrupted call, an aborted
  // connection or a passing shortage of descriptors or memory, which are
  // retried) and every request queued before the failure was taken.
  virtual tl::expected<std::unique_ptr<Request>, std::string> next_request() = 0;

  // Sends the reply to `request` (its fields after Server and Date, then the
  // framing field). Writes what the socket takes at once and leaves the rest
  // to the loop thread, so a slow reader never holds the caller.
  // Gives an error when it could not be written (the client has gone).
  virtual tl::expected<void, std::string> respond(std::unique_ptr<Request> request,
                                                  Reply reply) = 0;
};

}  // namespace lumivex::http
