// The process's local time zone for wall times read from a camera, through
// the C library (TZ when set, else the system's zone setting).
//
// Call load_local_zone() once before a batch of conversions (a scan): it runs
// tzset(), after which localtime_r() works from the loaded rules without
// touching the file system again. A zone that cannot be read behaves as UTC,
// the C library's fall-back. Conversions are safe on any thread once loaded;
// load_local_zone() itself must not race with other time-zone users.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ingest/exif_datetime.h"

namespace lumivex::ingest {

void load_local_zone();

// The offsets from UTC (seconds east) under which the wall time occurs in
// the local zone: none (skipped when clocks went forward), one, or two
// (repeated when clocks went back), earlier instant first. The nanoseconds of
// the wall time are ignored.
std::vector<std::int64_t> local_offsets(const LocalDateTime& wall);

// The instant in milliseconds since the Unix epoch of a wall time that occurs
// exactly once in the local zone; nothing when it is skipped, repeated or the
// instant lies outside the supported years (MIN_YEAR to MAX_YEAR in UTC).
// Far from today the zone's last rule (or its POSIX string) applies; a time
// that the C library cannot place (outside time_t or its year range, which
// cannot happen with a 64-bit time_t inside the supported years) gives
// nothing.
std::optional<std::int64_t> local_to_unix_millis(const LocalDateTime& wall);

}  // namespace lumivex::ingest
