// /scan over the lumivex-ingest harness on a generated fake card, the reply
// checked byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "exif/exif_fixtures.h"
#include "support/http_client.h"
#include "support/ingest_process.h"
#include "support/temp_dir.h"

namespace lumivex::test {
namespace {

using namespace exif::fixtures;

// Both the access and the modification time get the same seconds and nanoseconds.
// AT_SYMLINK_NOFOLLOW changes a link's own times, not its target's. The ASSERT only leaves this
// helper, so callers go on after a failure.
void set_mtime(const std::string& path, std::int64_t seconds, long nanos) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), nanos},
                              {static_cast<time_t>(seconds), nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Names come back in readdir order, without any name that starts with '.' ("." , ".." and
// ".Trashes" among them). The expected reply is built in this order.
std::vector<std::string> listing(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  return names;
}

// Percent-encodes every byte except ASCII letters, digits, '-', '_' and '.', so '/' becomes "%2F"
// and the UTF-8 bytes C3 A9 become "%C3%A9".
std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      // The high nibble, then the low one: '/' is 0x2F, giving '%', '2', 'F'.
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

// Lays out a fake card in a temporary directory and builds expected_, the exact JSON the scan must
// return for it.
class ScanOverHttp : public ::testing::Test {
 protected:
  // The harness inherits the zone in which the expected capture times hold.
  static void SetUpTestSuite() { ::setenv("TZ", "UTC0", 1); }

  void SetUp() override {
    ASSERT_TRUE(ingest_.started()) << ingest_.stderr_text();
    ::mkdir((card_ / "DCIM").c_str(), 0755);
    ::mkdir((card_ / "DCIM/100CANON").c_str(), 0755);
    ::mkdir((card_ / "DCIM/.Trashes").c_str(), 0755);
    // Shared by IMG_0001.CR2, IMG_0005.JPG and the trashed copy. Its expected takenAt,
    // 1686839400000, is 2023-06-15 14:30:00 UTC in milliseconds.
    const std::string tiff = dated_tiff("2023:06:15 14:30:00", "2011:11:11 11:11:11");
    // A DateTimeOriginal whose count is far above the date it starts with.
    TiffSpec long_value;
    // Count 70000 with the 19-character date padded by 69981 NULs. The expected takenAt is still
    // that date, so the reader must stop at the date text.
    long_value.exif = std::vector<Entry>{
        raw_entry(0x9003, kAscii, 70000, "2023:06:15 14:30:00" + std::string(70000 - 19, '\0'))};
    struct File {
      std::string name, bytes, json;
    };
    // An empty JSON fragment marks a file the reply must leave out (notes.txt, IMG_0005.JPG). The
    // quoted, non-ASCII video name checks that quotes are escaped and UTF-8 bytes pass through
    // unchanged.
    std::vector<File> files = {
        {"IMG_0001.CR2", tiff, R"("kind":"photo","name":"IMG_0001.CR2")"},
        {"IMG_0002.NEF", make_jpeg(dated_tiff(std::nullopt, "2024:01:01 00:00:00", false)),
         R"("kind":"photo","name":"IMG_0002.NEF")"},
        {"IMG_0003.DNG", "no exif", R"("kind":"photo","name":"IMG_0003.DNG")"},
        {"MVI_0004.MOV", "movie", R"("kind":"video","name":"MVI_0004.MOV")"},
        {"caf\xC3\xA9 \"1\".mp4", "clip",
         "\"kind\":\"video\",\"name\":\"caf\xC3\xA9 \\\"1\\\".mp4\""},
        {"notes.txt", "text", ""},
        {"IMG_0005.JPG", tiff, ""},
        {"IMG_0006.ARW", make_tiff(long_value), R"("kind":"photo","name":"IMG_0006.ARW")"},
    };
    std::map<std::string, std::string> expected_entry;
    // Files whose capture time comes from metadata. IMG_0002.NEF's 1704067200000 is 2024-01-01
    // 00:00:00 UTC.
    std::map<std::string, std::string> taken = {
        {"IMG_0001.CR2", "1686839400000"},
        {"IMG_0002.NEF", "1704067200000"},
        {"IMG_0006.ARW", "1686839400000"},
    };
    for (const File& f : files) {
      std::string path = card_ / ("DCIM/100CANON/" + f.name);
      ASSERT_TRUE(write_file(path, f.bytes));
      // Every file gets the same mtime, so the fallback time is one value for all.
      set_mtime(path, 1700000000, 123456789);
      if (f.json.empty()) continue;
      // The fallback is the mtime in milliseconds: 1700000000 s and 123456789 ns give
      // 1700000000123.
      std::string t = taken.count(f.name) ? taken[f.name] : "1700000000123";
      // Keys come in the order kind, name, path, size, takenAt. The byte-for-byte comparison
      // depends on it.
      expected_entry[f.name] =
          "{" + f.json + ",\"path\":\"" + card_.path() + "/DCIM/100CANON/" + escaped_name(f.name) +
          "\",\"size\":" + std::to_string(f.bytes.size()) + ",\"takenAt\":" + t + "}";
    }
    // A photo under DCIM/.Trashes that the scan must not report.
    ASSERT_TRUE(write_file(card_ / "DCIM/.Trashes/IMG_0009.CR2", tiff));
    std::string body = "{\"files\":[";
    bool first = true;
    for (const std::string& name : listing(card_ / "DCIM/100CANON")) {
      auto it = expected_entry.find(name);
      if (it == expected_entry.end()) continue;
      if (!first) body += ",";
      first = false;
      body += it->second;
    }
    expected_ = body + "]}";
  }

  // Escapes only '"', which is the only character needing it among these names.
  static std::string escaped_name(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
  }

  IngestProcess ingest_;
  TempDir card_{"lumivex-fake-card-e2e"};
  std::string expected_;
};

TEST_F(ScanOverHttp, RepliesWithTheCardsMediaFiles) {
  // The card path is fully percent-encoded and ends in "/DCIM/" with its trailing slash.
  HttpResult reply = http_get(ingest_.url("/scan?root=" + url_encode(card_.path()) + "%2FDCIM%2F"));
  ASSERT_EQ(reply.error, "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, expected_);
}

TEST_F(ScanOverHttp, PlainPathAndPrefixRoute) {
  // The prefix route "/scanner", extra parameters around root, an unencoded path with "./" and
  // "//", and a stray "?y" must all give the same reply.
  HttpResult reply = http_get(ingest_.url("/scanner?x=1&root=" + card_.path() + "/./DCIM//?y"));
  ASSERT_EQ(reply.error, "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, expected_);
}

// A missing or empty root, bare /Volumes, a path elsewhere, and one that climbs out with ".." all
// get the same 400.
TEST_F(ScanOverHttp, RefusesRootsOutsideVolumes) {
  for (const std::string& target :
       std::vector<std::string>{"/scan", "/scan?root=", "/scan?root=/Volumes", "/scan?root=/tmp/x",
                                "/scan?root=" + card_.path() + "/../../etc"}) {
    SCOPED_TRACE(target);
    HttpResult reply = http_get(ingest_.url(target));
    ASSERT_EQ(reply.error, "");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"message":"root must be a /Volumes path"})");
  }
  // A /Volumes path that does not exist is not an error, only an empty list.
  HttpResult missing = http_get(ingest_.url("/scan?root=/Volumes/NOSUCHCARD"));
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.body, R"({"files":[]})");
}

}  // namespace
}  // namespace lumivex::test
