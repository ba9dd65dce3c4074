// Host check of the companion: a request must be addressed to this loopback
// service, so that a page on another site cannot reach it by pointing its own
// host name at 127.0.0.1 (DNS rebinding; browsers send no Origin on a
// same-origin GET).
//
// A Host value passes when its host part is 127.0.0.1, localhost or [::1]
// (ASCII case-insensitive), alone or followed by ":" and a decimal port; the
// port itself is not compared, so a forwarded port still works. Every Host
// field of a request must pass; a request without one passes. Pure,
// thread-safe.
#pragma once

#include <string_view>
#include <vector>

#include "http_server/server.h"

namespace lumivex::ingest {

bool loopback_host_value(std::string_view value);

bool host_allowed(const std::vector<http::HeaderField>& fields);

}  // namespace lumivex::ingest
