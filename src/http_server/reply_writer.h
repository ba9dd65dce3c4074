// Turns a Reply into the bytes sent for one request: status line, Server and
// Date (unless the reply has its own), the reply's fields, Connection when
// needed, then the framing field; the body as it is, chunked, or left out.
// Pure apart from reading the clock; any thread.
#pragma once

#include <string>

#include "http_server/request_parser.h"
#include "http_server/server.h"

namespace lumivex::http {

inline constexpr std::string_view kServerName = "lumivex-ingest";
// HTTP/1.1 bodies of this size and more are sent chunked.
inline constexpr std::size_t kChunkedThreshold = 32 * 1024;

// What of the request shapes its reply.
struct ReplyContext {
  int version = 11;  // 9, 10 or 11
  bool head_method = false;
  CodingChoice te_choice = CodingChoice::none;
  bool keep_alive = true;  // the connection stays open after this reply
};

// Three pieces so the body is never copied: `head` (ending with the first
// chunk's size line when chunked), `body`, and `tail` (the chunked ending).
struct ReplyBytes {
  std::string head;
  std::string body;
  std::string tail;
  std::size_t size() const { return head.size() + body.size() + tail.size(); }
};

ReplyBytes write_reply(Reply reply, const ReplyContext& context);

// The interim reply to "Expect: 100-continue".
inline constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace lumivex::http
