// The origin allow-list of the companion and the origin of a request.
//
// origin_allowed() admits http and https origins on localhost and 127.0.0.1,
// and https origins on PRODUCT_DOMAIN, its subdomains and EXTRA_ORIGIN_HOSTS.
// Byte-exact and case-sensitive; nothing is normalised. request_origin() is
// the value of the first header field named Origin (name compared ASCII
// case-insensitively); empty when there is none. Pure, thread-safe.
#pragma once

#include <string_view>
#include <vector>

#include "http_server/server.h"

namespace lumivex::ingest {

bool origin_allowed(std::string_view origin);

// Points into `fields`; empty means the request has no origin.
std::string_view request_origin(const std::vector<http::HeaderField>& fields);

}  // namespace lumivex::ingest
