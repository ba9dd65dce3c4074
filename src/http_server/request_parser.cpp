// Request reading on Boost.Beast's basic_parser. Fields are taken from the
// parser's field callback, so they keep their true arrival order (Beast's own
// field container files a repeated name next to its first occurrence). The
// request line is checked here before Beast sees it: Beast refuses versions
// it does not know without a callback, and does not know HTTP/0.9.
#include "http_server/request_parser.h"

// Beast 1.81 asserts wrongly on a body whose first chunk is the last one
// when its trailer arrives in a later piece ("0\r\n", then "\r\n"); the
// parsing itself is right. Its assertions are off in this file only.
#define BOOST_DISABLE_ASSERTS 1
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include "base/ascii.h"

namespace lumivex::http {
namespace {

namespace beast_http = boost::beast::http;
using boost::beast::error_code;

std::string_view view(boost::beast::string_view s) { return {s.data(), s.size()}; }

// Any byte of 0x80 or above makes a field name or value unacceptable.
bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The token characters of HTTP field and method names: letters, digits and these fifteen symbols.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Excludes space, control characters and DEL; spaces in the request line are allowed separately by
// its caller.
bool is_visible_ascii(char c) { return c > 0x20 && c < 0x7f; }

// The first of "chunked" or "identity" that a TE field value names.
CodingChoice coding_named(std::string_view value) {
  // Each comma-separated item loses its parameters after ';' and surrounding spaces or tabs, so
  // "trailers, chunked;q=0.5" yields chunked at the second item, while "trailers" alone yields
  // none.
  while (!value.empty()) {
    std::size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    item = item.substr(0, item.find(';'));
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (equals_ignoring_ascii_case(item, "chunked")) return CodingChoice::chunked;
    if (equals_ignoring_ascii_case(item, "identity")) return CodingChoice::identity;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return CodingChoice::none;
}

}  // namespace

// Beast calls these hooks while put() runs: the request line and fields are written into the
// RequestParser's head_ and refusal_ through references, and body pieces go to `sink` while
// parse_body has set it.
class RequestParser::Engine : public beast_http::basic_parser<true> {
 public:
  Engine(RequestHead& head, std::uint16_t& refusal) : head_(head), refusal_(refusal) {
    // The same head size limit that check_request_line applies to the request line is applied to
    // the whole header.
    header_limit(static_cast<std::uint32_t>(kHeadSizeLimit));
    body_limit(boost::none);  // the consumer's limit applies when it reads
  }

  // Set only while parse_body runs; while it is null, body pieces are dropped without being
  // counted.
  BodySink* sink = nullptr;
  // Lets parse_body tell a body that exceeded the sink's limit apart from malformed framing.
  bool over_limit = false;
  // Remembered so parse_head can refuse a Transfer-Encoding that does not make the body chunked.
  bool transfer_coding_named = false;

 private:
  void on_request_impl(beast_http::verb, boost::beast::string_view method,
                       boost::beast::string_view target, int version, error_code&) override {
    head_.method.assign(method.data(), method.size());
    head_.target.assign(target.data(), target.size());
    head_.version = version;
  }

  void on_response_impl(int, boost::beast::string_view, int, error_code&) override {}

  void on_field_impl(beast_http::field known, boost::beast::string_view name,
                     boost::beast::string_view value, error_code& ec) override {
    // Fields after the header is complete are trailers of a chunked body; they never reach
    // head_.fields.
    if (header_seen_) return;  // trailer fields of a chunked body are dropped
    if (!is_ascii(view(name)) || !is_ascii(view(value))) {
      refusal_ = 400;
      ec = beast_http::error::bad_field;
      return;
    }
    // With 100 fields already stored, the 101st stops the parse with 431.
    if (head_.fields.size() >= kFieldCountLimit) {
      refusal_ = 431;
      ec = beast_http::error::header_limit;
      return;
    }
    if (known == beast_http::field::expect) {
      if (!equals_ignoring_ascii_case(view(value), "100-continue")) {
        refusal_ = 417;
        ec = beast_http::error::bad_field;
        return;
      }
      head_.expects_continue = true;
    } else if (known == beast_http::field::te) {
      // Only the first TE field that names chunked or identity counts; later ones cannot change
      // the choice.
      if (head_.te_choice == CodingChoice::none) head_.te_choice = coding_named(view(value));
    } else if (known == beast_http::field::transfer_encoding) {
      transfer_coding_named = true;
    }
    // Fields are stored in arrival order, with the name spelled as the client sent it.
    head_.fields.push_back({std::string(view(name)), std::string(view(value))});
  }

  void on_header_impl(error_code&) override { header_seen_ = true; }

  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}

  // The whole piece is reported as used even when the sink keeps none of it, so Beast never hands
  // the same bytes over again.
  std::size_t on_body_impl(boost::beast::string_view body, error_code& ec) override {
    deliver(view(body), ec);
    return body.size();
  }

  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}

  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                 error_code& ec) override {
    deliver(view(body), ec);
    return body.size();
  }

  void on_finish_impl(error_code&) override {}

  // Example: limit 10, keep holding 8 bytes, received 8, piece of 5: room is 2, two bytes are
  // kept, received becomes 13, and the parse stops with body_limit.
  void deliver(std::string_view piece, error_code& ec) {
    if (sink == nullptr) return;
    sink->received += piece.size();
    // A sink without `keep` only counts the bytes and never reports going over the limit.
    if (sink->keep == nullptr) return;
    // The min keeps room at 0 rather than wrapping around when keep already holds more than the
    // limit.
    std::size_t room = sink->limit - std::min(sink->limit, sink->keep->size());
    sink->keep->append(piece.substr(0, std::min(room, piece.size())));
    if (sink->received > sink->limit) {
      over_limit = true;
      ec = beast_http::error::body_limit;
    }
  }

  RequestHead& head_;
  std::uint16_t& refusal_;
  bool header_seen_ = false;
};

RequestParser::RequestParser() { reset(); }
RequestParser::~RequestParser() = default;

void RequestParser::reset() {
  head_ = RequestHead{};
  line_checked_ = false;
  head_done_ = false;
  body_done_ = false;
  refusal_ = 0;
  // A fresh Engine per request starts Beast's parser from its initial state; it holds references
  // to head_ and refusal_, which therefore must stay at their addresses while engine_ lives.
  engine_ = std::make_unique<Engine>(head_, refusal_);
}

// A complete HTTP/1.x line consumes nothing here, so Beast later parses the same bytes; only an
// HTTP/0.9 line is consumed.
HeadStep RequestParser::check_request_line(std::string_view bytes) {
  auto refuse = [this](std::uint16_t status) {
    refusal_ = status;
    return HeadStep{0, HeadState::refused};
  };
  std::size_t end = bytes.find("\r\n");
  std::string_view line = bytes.substr(0, end);
  // Before the CRLF has arrived, a final CR is trimmed so that a line cut between CR and LF is not
  // refused as a control character.
  if (end == std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Characters are checked on every call, even before the line is complete, so bad bytes are
  // refused without waiting for the line to end.
  for (char c : line) {
    if (c != ' ' && !is_visible_ascii(c)) return refuse(400);
  }
  if (end == std::string_view::npos) {
    // A line still without CRLF after 65537 bytes is refused with 431 rather than buffered
    // further.
    if (bytes.size() > kHeadSizeLimit) return refuse(431);
    return {0, HeadState::need_more};
  }

  std::size_t gap = line.find(' ');
  // gap 0 means the line starts with a space; npos means there is only a method.
  if (gap == 0 || gap == std::string_view::npos) return refuse(400);
  std::string_view method = line.substr(0, gap);
  for (char c : method) {
    if (!is_token_char(c)) return refuse(400);
  }
  std::string_view rest = line.substr(gap + 1);
  std::size_t gap2 = rest.find(' ');
  std::string_view target = rest.substr(0, gap2);
  if (target.empty()) return refuse(400);
  if (gap2 == std::string_view::npos) {
    // HTTP/0.9: a request line without a version, no fields and no body.
    head_.method.assign(method);
    head_.target.assign(target);
    head_.version = 9;
    head_done_ = true;
    body_done_ = true;
    // For "GET /index\r\n", end is 10, so 12 bytes are consumed: the line and its CRLF.
    return {end + 2, HeadState::done};
  }
  std::string_view version = rest.substr(gap2 + 1);
  // HTTP/2.0 and HTTP/3.0 get 505; any other version text gets 400.
  if (version == "HTTP/2.0" || version == "HTTP/3.0") return refuse(505);
  if (version != "HTTP/1.0" && version != "HTTP/1.1") return refuse(400);
  line_checked_ = true;
  return {0, HeadState::need_more};
}

HeadStep RequestParser::parse_head(std::string_view bytes) {
  if (head_done_) return {0, HeadState::done};
  if (refusal_ != 0) return {0, HeadState::refused};
  if (!line_checked_) {
    HeadStep step = check_request_line(bytes);
    if (!line_checked_) return step;
  }
  error_code ec;
  // Non-eager parsing stops at the end of the header, leaving body bytes unconsumed for
  // parse_body.
  engine_->eager(false);
  std::size_t used = engine_->put(boost::asio::const_buffer(bytes.data(), bytes.size()), ec);
  if (ec == beast_http::error::need_more) return {used, HeadState::need_more};
  if (ec) {
    // A status already set by a field callback (400, 417 or 431) is kept; otherwise Beast's error
    // decides between 431 and 400.
    if (refusal_ == 0) refusal_ = ec == beast_http::error::header_limit ? 431 : 400;
    return {used, HeadState::refused};
  }
  if (!engine_->is_header_done()) return {used, HeadState::need_more};
  // With Transfer-Encoding present but chunked not final, the body's length cannot be known.
  if (engine_->transfer_coding_named && !engine_->chunked()) {
    // A body whose end cannot be found: refuse it rather than read its
    // bytes as the next request.
    refusal_ = 400;
    return {used, HeadState::refused};
  }
  head_.keep_alive = engine_->keep_alive();
  head_.chunked_body = engine_->chunked();
  // Without a Content-Length field the length is taken as 0, so an unchunked request then has no
  // body.
  head_.content_length = engine_->content_length().value_or(0);
  head_.has_body = head_.chunked_body || head_.content_length > 0;
  head_done_ = true;
  body_done_ = !head_.has_body;
  return {used, HeadState::done};
}

BodyStep RequestParser::parse_body(std::string_view bytes, BodySink& sink) {
  if (!head_done_ || body_done_) return {0, BodyState::done};
  engine_->sink = &sink;
  // Eager parsing lets one put() take body bytes across several chunks.
  engine_->eager(true);
  BodyStep step;
  // put() can stop early, between chunks for example, so it is called again on what remains; a
  // call that uses nothing ends the loop instead of spinning.
  while (step.consumed < bytes.size()) {
    error_code ec;
    std::size_t used = engine_->put(
        boost::asio::const_buffer(bytes.data() + step.consumed, bytes.size() - step.consumed), ec);
    step.consumed += used;
    if (ec == beast_http::error::need_more) break;
    if (ec) {
      step.state = engine_->over_limit ? BodyState::over_limit : BodyState::failed;
      // The sink is cleared on every return, so the Engine never keeps a pointer to a sink the
      // caller may have dropped.
      engine_->sink = nullptr;
      return step;
    }
    if (engine_->is_done()) {
      body_done_ = true;
      step.state = BodyState::done;
      break;
    }
    if (used == 0) break;
  }
  engine_->sink = nullptr;
  return step;
}

bool RequestParser::body_done() const { return body_done_; }

std::optional<std::uint64_t> RequestParser::body_bytes_left() const {
  if (body_done_) return 0;
  // Unknown until the head is done, and always unknown for a chunked body, whose length is never
  // announced.
  if (!head_done_ || head_.chunked_body) return std::nullopt;
  auto left = engine_->content_length_remaining();
  if (!left) return std::nullopt;
  return *left;
}

}  // namespace lumivex::http
