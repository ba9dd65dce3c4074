// Reply framing: Content-Length or chunked, no body where HTTP has none.
#include "http_server/reply_writer.h"

#include <fmt/format.h>
#include <boost/beast/http/status.hpp>

#include "base/ascii.h"
#include "http_server/http_date.h"

namespace lumivex::http {
namespace {

bool has_field(const Reply& reply, std::string_view name) {
  for (const auto& f : reply.fields()) {
    if (equals_ignoring_ascii_case(f.name, name)) return true;
  }
  return false;
}

bool is_framing_field(std::string_view name) {
  return equals_ignoring_ascii_case(name, "Content-Length") ||
         equals_ignoring_ascii_case(name, "Transfer-Encoding") ||
         equals_ignoring_ascii_case(name, "Connection");
}

std::string_view reason_phrase(unsigned status) {
  auto reason =
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  // For codes it does not know, Beast gives a placeholder starting with '<'; an empty phrase is
  // sent instead, so a 299 gives the line "HTTP/1.1 299 \r\n".
  if (reason.empty() || reason.front() == '<') return "";
  return {reason.data(), reason.size()};
}

void add_field(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out.append(": ");
  out.append(value);
  out.append("\r\n");
}

}  // namespace

ReplyBytes write_reply(Reply reply, const ReplyContext& context) {
  const unsigned status = reply.status();
  // 1xx, 204 and 304 never carry a body, and a HEAD reply gets the full head but no body.
  const bool bodiless_status = (status >= 100 && status < 200) || status == 204 || status == 304;
  const bool send_body = !bodiless_status && !context.head_method;

  ReplyBytes out;
  // An HTTP/0.9 reply has no status line and no fields, only the body bytes, or nothing for a
  // bodiless status or HEAD.
  if (context.version == 9) {
    // HTTP/0.9 replies are the bare body.
    if (send_body) out.body = std::move(reply.body());
    return out;
  }

  bool chunked = false;
  // Only HTTP/1.1 replies can be chunked; HTTP/1.0 and every 204 are framed with Content-Length.
  if (context.version >= 11 && status != 204) {
    switch (context.te_choice) {
      case CodingChoice::chunked:
        chunked = true;
        break;
      case CodingChoice::identity:
        chunked = false;
        break;
      case CodingChoice::none:
        // With no TE preference, a 40 KiB body is sent chunked and a 10 KiB one with
        // Content-Length.
        chunked = reply.body().size() >= kChunkedThreshold;
        break;
    }
  }

  std::string& head = out.head;
  head.reserve(160 + reply.body().size() / 1024);
  fmt::format_to(std::back_inserter(head), "HTTP/1.1 {} {}\r\n", status, reason_phrase(status));
  if (!has_field(reply, "Server")) add_field(head, "Server", kServerName);
  if (!has_field(reply, "Date")) add_field(head, "Date", current_http_date());
  for (const auto& f : reply.fields()) {
    // The reply's own Content-Length, Transfer-Encoding and Connection fields are dropped, because
    // framing and persistence are decided here from the body and the context.
    if (!is_framing_field(f.name)) add_field(head, f.name, f.value);
  }
  // HTTP/1.1 stays open by default and HTTP/1.0 closes by default, so only the non-default choice
  // for each version is stated.
  if (!context.keep_alive) {
    add_field(head, "Connection", "close");
  } else if (context.version == 10) {
    add_field(head, "Connection", "keep-alive");
  }
  if (chunked) {
    add_field(head, "Transfer-Encoding", "chunked");
  } else {
    // For HEAD or a bodiless status this still states the body's size, although the body is left
    // out below.
    fmt::format_to(std::back_inserter(head), "Content-Length: {}\r\n", reply.body().size());
  }
  head.append("\r\n");

  if (!send_body) return out;
  if (chunked) {
    if (!reply.body().empty()) {
      // The whole body is one chunk: its size in hex goes after the head's blank line (40960 bytes
      // gives "a000\r\n"), and the tail ends that chunk, then adds the zero-size last chunk and
      // the empty trailer.
      fmt::format_to(std::back_inserter(head), "{:x}\r\n", reply.body().size());
      out.body = std::move(reply.body());
      out.tail = "\r\n0\r\n\r\n";
    } else {
      // An empty body is only the last chunk, because a zero-size data chunk would itself mark the
      // end.
      out.tail = "0\r\n\r\n";
    }
  } else {
    out.body = std::move(reply.body());
  }
  return out;
}

}  // namespace lumivex::http
