/*
 * Checks conversion of local wall-clock times to Unix milliseconds, and lists the UTC offsets that
 * apply at a wall time under a chosen TZ zone. Each case sets the zone through a ZoneGuard that
 * lives for one loop iteration. Berlin is tested both as a POSIX rule string and, when a readable
 * tzdata file exists, as an Olson name. Times that are skipped or repeated have no single answer
 * and yield nullopt.
 */
#include "ingest/local_zone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "support/fixture_required.h"
#include "zone_guard.h"

namespace lumivex::ingest {
namespace {

// Builds a LocalDateTime in field order year, month, day, hour, minute, second, nanosecond, with
// nanoseconds defaulting to 0.
LocalDateTime at(std::int32_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                 std::uint32_t ns = 0) {
  return {y, mo, d, h, mi, s, ns};
}

// POSIX rule string for CET/CEST. The sign is inverted, so -1 means one hour ahead of UTC. Summer
// time starts on the last Sunday of March and ends at 03:00 on the last Sunday of October.
constexpr const char* kBerlinRules = "CET-1CEST,M3.5.0,M10.5.0/3";

// Always includes the rule string. The Olson name is added only if its zoneinfo file is readable,
// and a missing file is reported as a test failure only when fixtures are required.
std::vector<const char*> berlin_zones() {
  std::vector<const char*> zones = {kBerlinRules};
  if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) == 0) {
    zones.push_back("Europe/Berlin");
  } else if (test::fixtures_required()) {
    ADD_FAILURE() << "no zone information for Europe/Berlin (tzdata)";
  }
  return zones;
}

TEST(LocalZone, ConvertsWallTimes) {
  struct Case {
    const char* tz;
    LocalDateTime wall;
    std::optional<std::int64_t> millis;
  } cases[] = {
      {"UTC0", at(2023, 6, 15, 14, 30, 0), 1686839400000},
      {"XXX-2", at(2023, 6, 15, 14, 30, 0), 1686832200000},  // POSIX: UTC+2
      {"UTC0", at(2024, 1, 1, 0, 0, 0), 1704067200000},
      {"UTC0", at(1969, 12, 31, 23, 59, 59), -1000},
      {"UTC0", at(2023, 6, 15, 23, 59, 59, 1'000'000'000), 1686873600000},
      {"UTC0", at(-1, 1, 1, 0, 0, 0), -62198755200000},
      {kBerlinRules, at(2023, 6, 15, 14, 30, 0), 1686832200000},
      {kBerlinRules, at(2023, 1, 15, 14, 30, 0), 1673789400000},
      {kBerlinRules, at(2023, 3, 26, 2, 30, 0), std::nullopt},   // skipped hour
      {kBerlinRules, at(2023, 10, 29, 2, 30, 0), std::nullopt},  // repeated hour
      {kBerlinRules, at(2023, 3, 26, 3, 0, 0), 1679792400000},
      {kBerlinRules, at(2023, 10, 29, 3, 0, 0), 1698544800000},
      {"UTC0", at(-262143, 1, 1, 0, 0, 0), -8334601228800000},
      {"XXX+1", at(262142, 12, 31, 23, 59, 59), std::nullopt},  // past the last year
      {"XXX-1", at(-262143, 1, 1, 0, 0, 0), std::nullopt},      // before the first year
      // A zone that cannot be read behaves as UTC, so scans still complete.
      {":/nonexistent/zone", at(2023, 6, 15, 14, 30, 0), 1686839400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    // Traces the date as yyyymmdd. The year is widened to int64 first so that years near ±262143
    // do not overflow.
    SCOPED_TRACE(std::int64_t{c.wall.year} * 10000 + c.wall.month * 100 + c.wall.day);
    ZoneGuard zone(c.tz);
    EXPECT_EQ(local_to_unix_millis(c.wall), c.millis);
  }
}

// In a gap no offset matches, so the list is empty. In the overlap the summer offset (7200) is
// listed before the winter one (3600), and an ordinary time has exactly one offset.
TEST(LocalZone, GapHasNoOffsetAndOverlapHasTwo) {
  for (const char* tz : berlin_zones()) {
    SCOPED_TRACE(tz);
    ZoneGuard zone(tz);
    EXPECT_EQ(local_offsets(at(2023, 3, 26, 2, 30, 0)), std::vector<std::int64_t>{});
    EXPECT_EQ(local_offsets(at(2023, 10, 29, 2, 30, 0)), (std::vector<std::int64_t>{7200, 3600}));
    EXPECT_EQ(local_offsets(at(2023, 6, 15, 14, 30, 0)), std::vector<std::int64_t>{7200});
  }
}

TEST(LocalZone, OlsonZoneBeforeTheEpoch) {
  if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) {
    LUMIVEX_FIXTURE_MISSING() << "no zone information for Europe/Berlin (tzdata)";
  }
  ZoneGuard zone("Europe/Berlin");
  // 1960: no daylight-saving time in Germany, UTC+1.
  EXPECT_EQ(local_to_unix_millis(at(1960, 7, 1, 12, 0, 0)), -299854800000);
  EXPECT_EQ(local_to_unix_millis(at(2023, 3, 26, 2, 30, 0)), std::nullopt);
}

}  // namespace
}  // namespace lumivex::ingest
