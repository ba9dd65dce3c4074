// The capture-time text of an EXIF date field, "%Y:%m:%d %H:%M:%S", parsed
// into a local (zone-less) date and time. Pure, thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::ingest {

inline constexpr std::string_view EXIF_DATE_FORMAT = "%Y:%m:%d %H:%M:%S";

inline constexpr std::int32_t MIN_YEAR = -262143;
inline constexpr std::int32_t MAX_YEAR = 262142;

struct LocalDateTime {
  std::int32_t year = 1970;
  unsigned month = 1;            // 1..12
  unsigned day = 1;              // 1..31, a real day of the month
  unsigned hour = 0;             // 0..23
  unsigned minute = 0;           // 0..59
  unsigned second = 0;           // 0..59
  std::uint32_t nanosecond = 0;  // 0, or 1'000'000'000 for a leap second
  bool operator==(const LocalDateTime&) const = default;
};

struct DateParseError {};

// Whitespace (Unicode White_Space) skipped before every number and matched by
// the pattern's space, also when empty; ":" must stand exactly in place; an
// unsigned year has 1 to 4 digits, a signed one all the digits that follow;
// the other fields 1 or 2 digits; nothing may follow the seconds. Second 60
// is a leap second: second 59 plus 1e9 nanoseconds.
tl::expected<LocalDateTime, DateParseError> parse_exif_datetime(std::string_view text);

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace lumivex::ingest
