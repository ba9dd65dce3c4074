// What a route handler gives the common reply path: a status and a body text
// (compact JSON, or empty for 204).
#pragma once

#include <cstdint>
#include <string>

namespace lumivex::ingest {

struct HandlerResult {
  std::uint16_t status = 200;
  std::string body;
};

}  // namespace lumivex::ingest
