// Replies of the companion: json_reply() and the frame's fixed error texts.
//
// json_reply() makes the reply for a status and a JSON body text:
// Content-Type "application/json" in place of the server's default, then, for
// an allowed origin only, Access-Control-Allow-Origin (the origin exactly as
// received), Access-Control-Allow-Headers and Access-Control-Allow-Methods.
// The server adds Server, Date and framing when sending. Called on the
// companion thread; pure apart from building the reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http_server/server.h"

namespace lumivex::ingest {

inline constexpr std::string_view ORIGIN_NOT_ALLOWED_TEXT = R"({"message":"origin not allowed"})";
inline constexpr std::string_view HOST_NOT_ALLOWED_TEXT = R"({"message":"host not allowed"})";
inline constexpr std::string_view NOT_FOUND_TEXT = R"({"message":"not found"})";

http::Reply json_reply(std::uint16_t status, std::string body, std::string_view origin);

}  // namespace lumivex::ingest
