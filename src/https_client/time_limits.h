// Time limits of one HTTPS call (see https_client.h). Plain values; any
// thread.
#pragma once

#include <chrono>

namespace lumivex::https {

// Each limit ends the call with a failure once it runs out.
//   connect: TCP connect and TLS handshake.
//   send:    while the request goes out, no byte of it has moved for this
//            long (a server that stopped reading).
//   read:    once the request is out, no byte of the reply has arrived for
//            this long (a server that stopped answering, or a reply body
//            that stopped half-way).
//   total:   cap of the whole call, so that a trickling peer cannot hold the
//            calling thread for ever.
// The send and read limits are checked about once a second.
struct TimeLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  std::chrono::milliseconds send = std::chrono::seconds(60);
  std::chrono::milliseconds read = std::chrono::seconds(60);
  std::chrono::milliseconds total = std::chrono::minutes(10);
};

}  // namespace lumivex::https
