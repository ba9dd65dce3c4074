// The companion's route table and the statuses it produces.
//
// route_for() picks the route of a request by its method word and raw target:
// OPTIONS on any target is the preflight; a target shorter than 5 bytes is
// not found; then the first row of INGEST_ROUTES whose prefix begins the
// target (byte-exact, case-sensitive) and whose method, if it names one,
// equals the request's, decides; anything else is not found. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumivex::ingest {

enum class Route { preflight, not_found, ping, volumes, scan, upload };

struct RouteRow {
  std::string_view prefix;  // a plain byte prefix of the request target
  std::string_view method;  // empty: any method
  Route route;
};

inline constexpr RouteRow INGEST_ROUTES[] = {
    {"/ping", "", Route::ping},
    {"/volumes", "", Route::volumes},
    {"/scan", "", Route::scan},
    {"/upload", "POST", Route::upload},
};

inline constexpr std::size_t SHORTEST_ROUTED_TARGET = 5;

// The statuses the companion itself produces, and the only ones.
inline constexpr std::uint16_t STATUS_OK = 200;
inline constexpr std::uint16_t STATUS_NO_CONTENT = 204;
inline constexpr std::uint16_t STATUS_BAD_REQUEST = 400;
inline constexpr std::uint16_t STATUS_FORBIDDEN = 403;
inline constexpr std::uint16_t STATUS_NOT_FOUND = 404;
inline constexpr std::uint16_t STATUS_BAD_GATEWAY = 502;
inline constexpr std::array<std::uint16_t, 6> INGEST_STATUS_CODES = {
    STATUS_OK,        STATUS_NO_CONTENT, STATUS_BAD_REQUEST,
    STATUS_FORBIDDEN, STATUS_NOT_FOUND,  STATUS_BAD_GATEWAY};

Route route_for(std::string_view method, std::string_view target);

}  // namespace lumivex::ingest
