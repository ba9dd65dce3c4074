/*
 * Checks read_capture_time, which returns milliseconds since the epoch. It reads DateTimeOriginal
 * from the Exif directory, or DateTime from the first directory only when DateTimeOriginal is
 * absent, and reads the text in the local time zone. The same TIFF payload is wrapped in each
 * known container. Every fixture is named .CR2, so the container must be found from the bytes, not
 * the name.
 */
#include "ingest/capture_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "exif/exif_fixtures.h"
#include "scan_fixture_dir.h"
#include "zone_guard.h"

namespace lumivex::ingest {
namespace {

using namespace exif::fixtures;
using testing::ScanFixtureDir;
using testing::write_file;

const std::string kDate = "2023:06:15 14:30:00";
// kDate read as UTC; the first test sets the zone to UTC0 so this value holds.
constexpr std::int64_t kDateUtc = 1686839400000;

// Builds a TIFF with the given entries in the first directory and in the Exif directory, for cases
// that need malformed or misplaced tags.
std::string tiff_with(std::vector<Entry> ifd0, std::vector<Entry> exif) {
  TiffSpec spec;
  spec.ifd0 = std::move(ifd0);
  spec.exif = std::move(exif);
  return make_tiff(spec);
}

TEST(ReadCaptureTime, ContainersAndTags) {
  ZoneGuard zone("UTC0");
  ScanFixtureDir dir;
  const std::string tiff = dated_tiff(kDate, "2011:11:11 11:11:11");
  // One row per container or tag shape; millis is nullopt where no time may be read. A
  // DateTimeOriginal that is present but unusable gives no time rather than falling back to
  // DateTime; unusable means wrong type, zero count, leading NUL, bad byte or impossible date.
  // Second 60 rolls into the next minute. NUL padding or no NUL after the 19 date characters is
  // accepted, and so is a count above 65,536. Each tag is read only from its own directory.
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::int64_t> millis;
  } cases[] = {
      {"tiff little-endian", tiff, kDateUtc},
      {"tiff big-endian", dated_tiff(kDate, std::nullopt, false), kDateUtc},
      {"jpeg", make_jpeg(tiff), kDateUtc},
      {"png", make_png(tiff), kDateUtc},
      {"heif", make_heif(tiff), kDateUtc},
      {"webp", make_webp(tiff), kDateUtc},
      {"DateTime when DateTimeOriginal is absent", dated_tiff(std::nullopt, "2024:01:01 00:00:00"),
       1704067200000},
      {"pre-epoch", dated_tiff("1969:12:31 23:59:59", std::nullopt), -1000},
      {"leap second", dated_tiff("2023:06:15 23:59:60", std::nullopt), 1686873600000},
      {"negative year", dated_tiff("-0001:01:01 00:00:00", std::nullopt), -62198755200000},
      {"DateTimeOriginal not ASCII, DateTime usable",
       tiff_with({ascii_entry(0x0132, kDate)}, {raw_entry(0x9003, kUndefined, 20, kDate + '\0')}),
       std::nullopt},
      {"DateTimeOriginal starting with NUL",
       tiff_with({}, {raw_entry(0x9003, kAscii, 21, std::string("\0", 1) + kDate + '\0')}),
       std::nullopt},
      {"DateTimeOriginal without bytes, DateTime usable",
       tiff_with({ascii_entry(0x0132, kDate)}, {raw_entry(0x9003, kAscii, 0, "")}), std::nullopt},
      {"NUL padding after the date",
       tiff_with({}, {raw_entry(0x9003, kAscii, 24, kDate + std::string(5, '\0'))}), kDateUtc},
      {"no NUL at all", tiff_with({}, {raw_entry(0x9003, kAscii, 19, kDate)}), kDateUtc},
      {"a count above 65,536 with the date first",
       tiff_with({}, {raw_entry(0x9003, kAscii, 70000, kDate + std::string(70000 - 19, '\0'))}),
       kDateUtc},
      {"ill-formed byte in the date",
       tiff_with({}, {ascii_entry(0x9003,
                                  "2023:06:15\xFF"
                                  "14:30:00")}),
       std::nullopt},
      {"bad DateTimeOriginal, good DateTime", dated_tiff("2023:02:29 10:00:00", kDate),
       std::nullopt},
      {"dates only in the wrong directories",
       tiff_with({ascii_entry(0x9003, kDate)}, {ascii_entry(0x0132, kDate)}), std::nullopt},
      {"no date tags", tiff_with({ascii_entry(0x010F, "Camera")}, {}), std::nullopt},
      {"unknown container", "GIF89a" + tiff, std::nullopt},
      {"truncated", tiff.substr(0, 16), std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file, so no case can read bytes left by another.
    std::string path = dir / ("IMG_" + std::to_string(n++) + ".CR2");
    write_file(path, c.bytes);
    EXPECT_EQ(read_capture_time(path), c.millis);
  }
}

TEST(ReadCaptureTime, FollowsTheLocalZone) {
  ScanFixtureDir dir;
  write_file(dir / "a.CR2", dated_tiff(kDate, std::nullopt));
  {
    ZoneGuard zone("XXX-2");
    // Zone XXX-2 is two hours east of UTC, so kDate's instant is two hours earlier: 1686839400000
    // − 7200000 = 1686832200000.
    EXPECT_EQ(read_capture_time(dir / "a.CR2"), 1686832200000);
  }
  {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    write_file(dir / "gap.CR2", dated_tiff("2023:03:26 02:30:00", std::nullopt));
    write_file(dir / "fold.CR2", dated_tiff("2023:10:29 02:30:00", std::nullopt));
    // Under this rule the gap time never occurs at the spring change, and the fold time occurs
    // twice at the autumn change. Both are refused rather than guessed.
    EXPECT_EQ(read_capture_time(dir / "gap.CR2"), std::nullopt);
    EXPECT_EQ(read_capture_time(dir / "fold.CR2"), std::nullopt);
  }
}

TEST(ReadCaptureTime, OpensOnlyRegularFiles) {
  ZoneGuard zone("UTC0");
  ScanFixtureDir dir;
  write_file(dir / "real.CR2", dated_tiff(kDate, std::nullopt));
  ASSERT_EQ(::symlink("real.CR2", (dir / "link.CR2").c_str()), 0);
  ASSERT_EQ(::symlink("missing.CR2", (dir / "dangling.CR2").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.CR2").c_str(), 0644), 0);
  testing::make_dir(dir / "folder.CR2");

  // A link to a regular file is followed. A dangling link, a folder and a missing path give no
  // time.
  EXPECT_EQ(read_capture_time(dir / "link.CR2"), kDateUtc);
  EXPECT_EQ(read_capture_time(dir / "dangling.CR2"), std::nullopt);
  EXPECT_EQ(read_capture_time(dir / "folder.CR2"), std::nullopt);
  EXPECT_EQ(read_capture_time(dir / "missing.CR2"), std::nullopt);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_capture_time(dir / "pipe.CR2"), std::nullopt);  // would block if opened
  // Opening a FIFO with no writer blocks, so answering within a second shows the type is checked
  // before any open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace lumivex::ingest
