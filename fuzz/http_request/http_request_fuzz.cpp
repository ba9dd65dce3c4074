// Feeds arbitrary bytes through the request reader the way a connection
// thread does: pieces of a size taken from the first byte, heads, bodies
// kept up to a limit taken from the second byte, pipelined requests, and a
// reply written for each accepted head. Checks what the consumer may rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_server/reply_writer.h"
#include "http_server/request_parser.h"

namespace {

using namespace lumivex::http;

void check(bool ok) {
  if (!ok) std::abort();
}

bool ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // A first byte of 0 offers the whole input at once; otherwise it is the piece size, so 7 feeds
  // the parser 7 bytes at a time.
  const std::size_t piece = data[0] == 0 ? size : data[0];
  // 0 to 255 bytes of body are kept, and the reply body is limit * 200 bytes.
  const std::size_t limit = data[1];
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  RequestParser parser;
  std::string buffer;
  std::size_t offered = 0;
  // Appends the next piece to the buffer; false once all input has been offered.
  auto offer_more = [&]() {
    if (offered >= input.size()) return false;
    std::size_t n = std::min(piece, input.size() - offered);
    buffer.append(input.substr(offered, n));
    offered += n;
    return true;
  };

  // Up to 64 pipelined requests; bytes left in the buffer after one request are parsed as the
  // start of the next.
  for (int request = 0; request < 64; ++request) {
    parser.reset();
    HeadStep head{0, HeadState::need_more};
    while (true) {
      // An empty buffer is not parsed; more input is pulled first.
      if (!buffer.empty()) {
        head = parser.parse_head(buffer);
        check(head.consumed <= buffer.size());
        buffer.erase(0, head.consumed);
        if (head.state != HeadState::need_more) break;
      }
      // Input that runs out before a head or body is complete ends the run without further checks.
      if (!offer_more()) return 0;
    }
    if (head.state == HeadState::refused) {
      std::uint16_t status = parser.refusal_status();
      check(status == 400 || status == 417 || status == 431 || status == 505);
      return 0;
    }
    const RequestHead& h = parser.head();
    check(!h.method.empty() && !h.target.empty());
    check(ascii(h.method) && ascii(h.target));
    check(h.version == 9 || h.version == 10 || h.version == 11);
    check(h.fields.size() <= kFieldCountLimit);
    for (const auto& f : h.fields) check(ascii(f.name) && ascii(f.value) && !f.name.empty());

    ReplyContext context{h.version, h.method == "HEAD", h.te_choice, h.keep_alive};
    ReplyBytes reply = write_reply(Reply(200, std::string(limit * 200, 'r')), context);
    // Only a version-9 head may produce an empty reply.
    check(reply.size() > 0 || h.version == 9);

    std::string kept;
    BodySink sink{&kept, limit};
    while (!parser.body_done()) {
      BodyStep step = parser.parse_body(buffer, sink);
      check(step.consumed <= buffer.size());
      buffer.erase(0, step.consumed);
      check(kept.size() <= limit);
      if (step.state == BodyState::over_limit || step.state == BodyState::failed) return 0;
      if (step.state == BodyState::done) break;
      if (!offer_more()) return 0;
    }
    // Another request is read only after a keep-alive head that is not version 9.
    if (h.version == 9 || !h.keep_alive) return 0;
  }
  return 0;
}
