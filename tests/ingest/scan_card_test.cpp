// The scan over a copy of the sample card of real camera files and altered
// ones (test-photos/card beside the source tree); skipped when it is absent,
// except under CI, where that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "ingest/scan_request.h"
#include "scan_fixture_dir.h"
#include "support/fixture_required.h"
#include "zone_guard.h"

namespace lumivex::ingest {
namespace {

using testing::ScanFixtureDir;
using testing::set_mtime;

// Every copied entry gets this time plus half a second from the touch below, so files with no
// capture time report kMtimeMillis.
constexpr std::int64_t kMtime = 1600000000;  // every copied entry, 2020-09-13T12:26:40Z
// The ".5" passed to touch adds 500 ms, so 1600000000 s becomes 1600000000500 ms.
constexpr std::int64_t kMtimeMillis = kMtime * 1000 + 500;

// Uses lstat, so a dangling link still counts as present.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Returns an empty string on success and the command otherwise, so an ASSERT_EQ against "" prints
// which command failed.
std::string run(const std::string& command) {
  return std::system(command.c_str()) == 0 ? "" : "failed: " + command;
}

// Checkouts that cannot hold links keep them as small files with the
// link's text; make them links again.
void restore_link(const std::string& path, const std::string& target) {
  struct stat st;
  // An entry that is already a link is kept as it is; anything else at the path is removed and
  // replaced by the link.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return;
  ::unlink(path.c_str());
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// One listed file as the scan's JSON reports it: kind text, byte size, and takenAt in
// milliseconds.
struct Listed {
  std::string kind;
  std::uint64_t size;
  std::int64_t taken_at;
};

// Scans root through the HTTP handler and returns the listed files keyed by their path relative to
// root.
std::map<std::string, Listed> scan_card(const std::string& root) {
  // The root is passed unencoded. It lies under the fixture folder, whose name carries the marker
  // that the root check accepts.
  HandlerResult result = handle_scan("/scan?root=" + root);
  EXPECT_EQ(result.status, 200);
  std::map<std::string, Listed> listed;
  const nlohmann::json reply = nlohmann::json::parse(result.body);
  for (const auto& f : reply.at("files")) {
    std::string path = f.at("path").get<std::string>();
    // Every reported path must begin with the root and a slash, which also makes the substring
    // below relative to the root.
    EXPECT_EQ(path.rfind(root + "/", 0), 0u) << path;
    std::string name = f.at("name").get<std::string>();
    // The name must be the final part of the path.
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    // A failed emplace means the same relative path was reported twice.
    EXPECT_TRUE(listed
                    .emplace(path.substr(root.size() + 1),
                             Listed{f.at("kind"), f.at("size"), f.at("takenAt")})
                    .second)
        << "listed twice: " << path;
  }
  return listed;
}

// Each test works on a fresh, writable copy of the sample card in its own temporary folder, with
// its links and times set to known values.
class SampleCard : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = SAMPLE_CARD_DIR;
    if (!exists(source + "/DCIM")) LUMIVEX_FIXTURE_MISSING() << "no sample card at " << source;
    root_ = dir_.path() + "/card";
    // cp -a keeps links and times. chmod u+w lets the later steps change the copy and lets the
    // fixture remove it.
    ASSERT_EQ(run("cp -a '" + source + "' '" + root_ + "' && chmod -R u+w '" + root_ + "'"), "");
    // One dangling link, one link to a real photo and one link back up to its parent, as the walk
    // cases below expect.
    restore_link(root_ + "/DCIM/107WALK/CLIP.MP4", "NOSUCHFILE.MP4");
    restore_link(root_ + "/DCIM/107WALK/LINK0001.CR2", "../100TEST/IMG_0001.CR2");
    restore_link(root_ + "/DCIM/107WALK/a/LOOP", "..");
    // touch -h sets the times of the links themselves. It must run after the links are restored
    // and before the three overrides below.
    ASSERT_EQ(run("find '" + root_ + "' -exec touch -h -d @" + std::to_string(kMtime) + ".5 {} +"),
              "");
    // One day before the epoch; the scan reports it as 0.
    set_mtime(root_ + "/DCIM/107WALK/OLD_1969.MOV", -86400);
    set_mtime(root_ + "/DCIM/107WALK/OLD_GARBAGE.NEF", -1);
    // 1 s plus 999,900,000 ns is 1999.9 ms, which the scan truncates to 1999.
    set_mtime(root_ + "/DCIM/107WALK/SUBSEC.mov", 1, 999'900'000);
  }

  // Removed, with everything under it, when the test ends.
  ScanFixtureDir dir_;
  std::string root_;
};

TEST_F(SampleCard, ListsMediaWithCaptureTimes) {
  // Expected capture times assume the UTC0 zone given here; the Berlin test shows the same file
  // moving by that zone's offset.
  ZoneGuard zone("UTC0");
  std::map<std::string, Listed> listed = scan_card(root_);
  struct Case {
    const char* path;
    const char* kind;
    std::int64_t taken_at;  // kMtimeMillis: no capture time
  } cases[] = {
      // Real camera files.
      {"DCIM/100TEST/IMG_0001.CR2", "photo", 1123095558000},  // TIFF, DateTimeOriginal
      {"DCIM/100TEST/DSC_0005.NEF", "photo", 1086796955000},  // big-endian TIFF
      {"DCIM/100TEST/IMG_1361.DNG", "photo", 1609251885000},
      {"DCIM/100TEST/IMG_0002.CR3", "photo", kMtimeMillis},  // ISO box file, not HEIF
      {"DCIM/100TEST/DSCF0004.RAF", "photo", kMtimeMillis},  // no rule for RAF headers
      {"DCIM/100TEST/P1000006.RW2", "photo", kMtimeMillis},  // "IIU" is not a TIFF header
      {"DCIM/100TEST/CLIP0001.MP4", "video", kMtimeMillis},
      {"DCIM/100TEST/MVI_0009.MOV", "video", kMtimeMillis},
      {"DCIM/101MAKER/DSC00011.ARW", "photo", 1071755493000},      // JPEG content
      {"DCIM/101MAKER/SAM_0015.SRW", "photo", 1087861073000},      // TIFF content
      {"DCIM/102CONT/heif/IMG_0003.cr3", "photo", 1613678087000},  // Canon HEIF
      {"DCIM/102CONT/heif/IMG_3578.DNG", "photo", 1587117820000},  // iPhone HEIC
      {"DCIM/102CONT/heif/AVIF0005.nef", "photo", 1613251190000},  // IFD0 DateTime only
      {"DCIM/102CONT/heif/QTHE0006.cr3", "photo", kMtimeMillis},   // no Exif item
      {"DCIM/102CONT/jpeg/DSC_0009.NEF", "photo", 1423835495000},
      {"DCIM/102CONT/jpeg/EXTL0003.dng", "photo", 990297401000},   // original, not modify date
      {"DCIM/102CONT/jpeg/IR_0001.dng", "photo", 1675859075000},   // IFD0 DateTime only
      {"DCIM/102CONT/jpeg/SMIL0008.dng", "photo", kMtimeMillis},   // ISO-form date text
      {"DCIM/102CONT/jpeg/XMPX0007.dng", "photo", kMtimeMillis},   // no Exif APP1
      {"DCIM/102CONT/other/BTF_0001.dng", "photo", kMtimeMillis},  // BigTIFF
      {"DCIM/102CONT/other/PSD_0001.dng", "photo", kMtimeMillis},
      {"DCIM/102CONT/png/PNG_0002.PEF", "photo", kMtimeMillis},  // EXIF only in zTXt
      {"DCIM/102CONT/tiff/TIFF0001.DNG", "photo", 1077264469000},
      {"DCIM/102CONT/tiff/TIFF0002.dng", "photo", kMtimeMillis},  // no date tags
      {"DCIM/102CONT/webp/WEBP0001.ORF", "photo", 1437061134000},
      {"DCIM/102CONT/webp/WEBP0002.pef", "photo", kMtimeMillis},
      // Altered files: one change each.
      {"DCIM/103EDGE/E01_dto_plain.CR2", "photo", 1686839400000},
      {"DCIM/103EDGE/E02_dto_absent_datetime.CR2", "photo", 1704067200000},
      {"DCIM/103EDGE/E03_dto_blank.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E05_dto_type_undefined.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E07_dto_short_fields.CR2", "photo", 1685937782000},
      {"DCIM/103EDGE/E11_dto_nbsp.CR2", "photo", 1686839400000},
      {"DCIM/103EDGE/E13_dto_trailing_space.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E22_dto_year_5digits.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E24_dto_leap_second.CR2", "photo", 1686873600000},
      {"DCIM/103EDGE/E25_dto_pre_epoch.CR2", "photo", -1000},
      {"DCIM/103EDGE/E26_dto_year_minus1.CR2", "photo", -62198755200000},
      {"DCIM/103EDGE/E27_dto_leading_nul.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E29_dto_two_strings.CR2", "photo", 1686839400000},
      {"DCIM/103EDGE/E30_dto_count0.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E32_dto_in_ifd0.CR2", "photo", 1321009871000},  // IFD0 DateTime used
      {"DCIM/103EDGE/E33_datetime_in_exififd.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E34_ifd1_datetime_only.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E36_dto_invalid_utf8.CR2", "photo", kMtimeMillis},
      {"DCIM/103EDGE/E38_dto_year_2digits.CR2", "photo", -61427064600000},  // year 23
      {"DCIM/103EDGE/E39_dto_ideographic_space.CR2", "photo", 1686839400000},
      {"DCIM/103EDGE/E41_bigendian_dto_absent.NEF", "photo", 1124975345000},
      {"DCIM/103EDGE/E42_truncated_16_bytes.CR2", "photo", kMtimeMillis},
      {"DCIM/104JPEG/J01_xmp_app1_before_exif.dng", "photo", 1070520412000},
      {"DCIM/104JPEG/J03_two_exif_app1.dng", "photo", 1070520412000},
      {"DCIM/104JPEG/J04_first_exif_without_dates.dng", "photo", kMtimeMillis},
      {"DCIM/104JPEG/J06_soi_only.ORF", "photo", kMtimeMillis},
      {"DCIM/105HEIF/H01_mif1_major_only.CR3", "photo", kMtimeMillis},
      {"DCIM/105HEIF/H02_msf1_compatible.CR3", "photo", 1437061134000},
      {"DCIM/105HEIF/P01_png_exif_chunk.ARW", "photo", 1557126489000},
      {"DCIM/105HEIF/W01_webp_exif_chunk.NRW", "photo", 1520139967000},
      {"DCIM/106FUZZ/F02_ifd_recursion.dng", "photo", kMtimeMillis},
      {"DCIM/106FUZZ/F17_empty.ARW", "photo", kMtimeMillis},
      // Walk cases.
      {"DCIM/107WALK/LINK0001.CR2", "photo", 1123095558000},  // read through the link
      {"DCIM/107WALK/CLIP.MP4", "video", kMtimeMillis},       // dangling link
      {"DCIM/107WALK/MixedCase.Dng", "photo", 1123095558000},
      {"DCIM/107WALK/OLD_1969.MOV", "video", 0},
      {"DCIM/107WALK/OLD_GARBAGE.NEF", "photo", 0},
      {"DCIM/107WALK/SUBSEC.mov", "video", 1999},
      {"DCIM/107WALK/ROLL.CR2/IMG_0100.cr2", "photo", 1123095558000},
      {"DCIM/107WALK/a/b/c/d/e/f/g/h/DEEP0001.CR2", "photo", 1123095558000},
      {"DCIM/107WALK/cr2", "photo", 1123095558000},
      {"DCIM/107WALK/mov", "video", kMtimeMillis},
      {"DCIM/107WALK/photo.cr2.mp4", "video", kMtimeMillis},
      {"DCIM/107WALK/\xC3\xA9t\xC3\xA9/DSC_0104.NEF", "photo", 1086796955000},
  };
  // Each expected file must be listed with its kind, capture time and size; SCOPED_TRACE names the
  // path in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto it = listed.find(c.path);
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->second.kind, c.kind);
    EXPECT_EQ(it->second.taken_at, c.taken_at);
    struct stat own;
    // Size is checked against lstat of the entry, so a link must report its own size, not its
    // target's.
    ASSERT_EQ(::lstat((root_ + "/" + c.path).c_str(), &own), 0);
    EXPECT_EQ(it->second.size, static_cast<std::uint64_t>(own.st_size));
  }
  // A link's own size is the length of its text: "../100TEST/IMG_0001.CR2" is 23 bytes, while its
  // capture time came from the photo it points to.
  EXPECT_EQ(listed.at("DCIM/107WALK/LINK0001.CR2").size, 23u);
  // Hidden entries, non-media extensions, a trailing dot, a name ending in a non-media extension
  // and a folder named like a photo must all be left out.
  for (const char* absent :
       {".Trashes/501/IMG_0001.CR2", "DCIM/100TEST/.DS_Store", "DCIM/100TEST/._IMG_0001.CR2",
        "DCIM/100TEST/IMG_0010.JPG", "DCIM/100TEST/notes.txt", "DCIM/107WALK/.IMG_0103.CR2",
        "DCIM/107WALK/.spotlight/IMG_9999.CR2", "DCIM/107WALK/IMG_0101.",
        "DCIM/107WALK/IMG_0102.CR2.jpg", "DCIM/107WALK/ROLL.CR2"}) {
    EXPECT_EQ(listed.count(absent), 0u) << absent;
  }
  // a/LOOP points back at its parent, so no listed path may pass through it.
  for (const auto& [path, file] : listed) {
    EXPECT_EQ(path.find("LOOP"), std::string::npos) << "entered again: " << path;
  }
}

TEST_F(SampleCard, SkippedAndRepeatedHoursInBerlin) {
  // The POSIX zone string for UTC+1, with summer time at UTC+2 from the last Sunday of March to
  // the last Sunday of October.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  std::map<std::string, Listed> listed = scan_card(root_);
  // In summer time the same date text is two hours earlier in UTC: 1686839400000 − 7200000 =
  // 1686832200000.
  EXPECT_EQ(listed.at("DCIM/103EDGE/E01_dto_plain.CR2").taken_at, 1686832200000);
  // These two files get no capture time in this zone, so they fall back to their copied mtime.
  EXPECT_EQ(listed.at("DCIM/103EDGE/E43_dto_dst_gap_berlin.CR2").taken_at, kMtimeMillis);
  EXPECT_EQ(listed.at("DCIM/103EDGE/E44_dto_dst_fold_berlin.CR2").taken_at, kMtimeMillis);
}

}  // namespace
}  // namespace lumivex::ingest
