#include "ingest/local_zone.h"

#include <ctime>

namespace lumivex::ingest {
namespace {

constexpr std::int64_t kDay = 86400;

// The offset in force at a Unix instant; nothing when the C library cannot
// place it.
std::optional<std::int64_t> offset_at(std::int64_t instant) {
  std::time_t t = static_cast<std::time_t>(instant);
  if (static_cast<std::int64_t>(t) != instant) return std::nullopt;
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(tm.tm_gmtoff);
}

std::int64_t wall_seconds(const LocalDateTime& w) {
  return days_from_civil(w.year, w.month, w.day) * kDay + w.hour * 3600 + w.minute * 60 + w.second;
}

}  // namespace

void load_local_zone() { tzset(); }

std::vector<std::int64_t> local_offsets(const LocalDateTime& wall) {
  // Any offset that can hold at this wall time is in force within a day of
  // it; each candidate is kept when the instant it gives maps back to it.
  const std::int64_t w = wall_seconds(wall);
  std::vector<std::int64_t> found;
  std::vector<std::int64_t> instants;
  for (std::int64_t probe : {w - kDay, w, w + kDay}) {
    auto offset = offset_at(probe);
    if (!offset) continue;
    std::int64_t instant = w - *offset;
    bool seen = false;
    for (std::int64_t i : instants) seen = seen || i == instant;
    if (seen) continue;
    auto back = offset_at(instant);
    if (back && *back == *offset) {
      instants.push_back(instant);
      found.push_back(*offset);
    }
  }
  // Earlier instant (larger offset) first.
  if (found.size() == 2 && instants[0] > instants[1]) std::swap(found[0], found[1]);
  return found;
}

std::optional<std::int64_t> local_to_unix_millis(const LocalDateTime& wall) {
  auto offsets = local_offsets(wall);
  if (offsets.size() != 1) return std::nullopt;
  std::int64_t seconds = wall_seconds(wall) - offsets[0];
  // The supported instants: the years MIN_YEAR to MAX_YEAR in UTC.
  static const std::int64_t kMin = days_from_civil(MIN_YEAR, 1, 1) * kDay;
  static const std::int64_t kMax = days_from_civil(MAX_YEAR, 12, 31) * kDay + kDay - 1;
  if (seconds < kMin || seconds > kMax) return std::nullopt;
  return seconds * 1000 + static_cast<std::int64_t>(wall.nanosecond / 1'000'000);
}

}  // namespace lumivex::ingest
