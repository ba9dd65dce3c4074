// Incremental HTTP/1.x request reader over bytes, without sockets: the
// server's loop thread feeds it what it receives, and the fuzz target feeds
// it arbitrary bytes. One parser per connection, used by one thread at a
// time; reset() before each request.
//
// The head (request line and header fields) is checked before anything
// reaches the consumer: ASCII only, well formed, within the size and count
// limits, a known version, and no Expect other than 100-continue. A refused
// head carries the status to answer with; the connection closes after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_server/server.h"

namespace lumivex::http {

inline constexpr std::size_t kHeadSizeLimit = 64 * 1024;
inline constexpr std::size_t kFieldCountLimit = 100;

// What the client's TE field asks of the reply framing.
enum class CodingChoice { none, chunked, identity };

struct RequestHead {
  std::string method;
  std::string target;
  int version = 11;  // 9, 10 or 11
  std::vector<HeaderField> fields;
  bool keep_alive = false;
  bool expects_continue = false;
  bool has_body = false;
  bool chunked_body = false;
  std::uint64_t content_length = 0;  // when the body is framed by Content-Length
  CodingChoice te_choice = CodingChoice::none;
};

enum class HeadState { need_more, done, refused };
enum class BodyState { need_more, done, over_limit, failed };

struct HeadStep {
  std::size_t consumed = 0;
  HeadState state = HeadState::need_more;
};

struct BodyStep {
  std::size_t consumed = 0;
  BodyState state = BodyState::need_more;
};

// Where body bytes go: up to `limit` of them into `keep` (none when null,
// which discards them), counting all that arrived.
struct BodySink {
  std::string* keep = nullptr;
  std::size_t limit = 0;
  std::uint64_t received = 0;
};

class RequestParser {
 public:
  RequestParser();
  ~RequestParser();
  RequestParser(const RequestParser&) = delete;
  RequestParser& operator=(const RequestParser&) = delete;

  // Forgets the previous request.
  void reset();

  // Parses head bytes from the start of `bytes` (everything not consumed
  // before must be passed again). At done the head is available; at refused
  // refusal_status() tells the status.
  HeadStep parse_head(std::string_view bytes);

  // Parses body bytes; pieces of the body go to `sink`. Stops with
  // over_limit once more than sink.limit bytes arrived for a keeping sink.
  BodyStep parse_body(std::string_view bytes, BodySink& sink);

  bool body_done() const;
  // Body bytes still announced by Content-Length; none for a chunked body.
  std::optional<std::uint64_t> body_bytes_left() const;

  const RequestHead& head() const { return head_; }
  RequestHead take_head() { return std::move(head_); }
  std::uint16_t refusal_status() const { return refusal_; }

 private:
  class Engine;
  HeadStep check_request_line(std::string_view bytes);

  std::unique_ptr<Engine> engine_;
  RequestHead head_;
  bool line_checked_ = false;
  bool head_done_ = false;
  bool body_done_ = false;
  std::uint16_t refusal_ = 0;
};

}  // namespace lumivex::http
