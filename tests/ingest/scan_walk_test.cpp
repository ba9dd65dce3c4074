/*
 * Tests the folder walk behind the scan. media_kind_of classifies names by extension,
 * modified_millis turns a stat time into milliseconds, join_path builds child paths, and
 * scan_media_dir walks a tree depth first, collecting a MediaFile for each photo or video. takenAt
 * comes from a readable capture date, otherwise from the entry's own mtime. Hidden names, folders
 * reached twice, unreadable folders, pipes, ill-formed names, deep trees and few free descriptors
 * each get a case.
 */
#include "ingest/scan_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "exif/exif_fixtures.h"
#include "scan_fixture_dir.h"
#include "zone_guard.h"

namespace lumivex::ingest {
namespace {

using testing::make_dir;
using testing::ScanFixtureDir;
using testing::set_mtime;
using testing::write_file;

constexpr std::int64_t kMtime = 1700000000;  // 2023-11-14T22:13:20Z
constexpr std::int64_t kMtimeMillis = kMtime * 1000;

// Wraps scan_media_dir, which fills the vector it is given.
std::vector<MediaFile> scan(const std::string& root) {
  std::vector<MediaFile> out;
  scan_media_dir(root, out);
  return out;
}

std::vector<std::string> names_of(const std::vector<MediaFile>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

// The names of a folder in the order in which the file system lists them.
std::vector<std::string> listing(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  // readdir order is left unsorted, since the walk's own order is compared against it.
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Fixes each file's time, so entries without a capture date expect kMtimeMillis.
void file_at(const std::string& path, const std::string& bytes = "data") {
  write_file(path, bytes);
  set_mtime(path, kMtime);
}

// The extension after the last dot decides the kind, ignoring ASCII case, and a dotless name that
// is itself an extension, like "mov", counts. Non-ASCII bytes in the extension match nothing, even
// where Unicode lowering would give ASCII letters; a bad byte before the dot does not matter.
TEST(MediaKind, ExtensionTables) {
  struct Case {
    const char* name;
    std::optional<MediaKind> kind;
  } cases[] = {
      {"IMG_0001.CR2", MediaKind::photo},
      {"img.cr3", MediaKind::photo},
      {"a.ARW", MediaKind::photo},
      {"a.NeF", MediaKind::photo},
      {"a.nrw", MediaKind::photo},
      {"a.dng", MediaKind::photo},
      {"a.raf", MediaKind::photo},
      {"a.orf", MediaKind::photo},
      {"a.RW2", MediaKind::photo},
      {"a.pef", MediaKind::photo},
      {"a.srw", MediaKind::photo},
      {"a.X3F", MediaKind::photo},
      {"clip.MOV", MediaKind::video},
      {"clip.mp4", MediaKind::video},
      {"mov", MediaKind::video},
      {"cr2", MediaKind::photo},
      {"photo.cr2.mp4", MediaKind::video},
      {"IMG_0003.", std::nullopt},
      {"IMG_0002.JPG", std::nullopt},
      {"notes.txt", std::nullopt},
      {"a.heic", std::nullopt},
      {"a.png", std::nullopt},
      {"a.jpeg", std::nullopt},
      {"a.cr22", std::nullopt},
      {"a.c2", std::nullopt},
      {"", std::nullopt},
      {"x\xFF.CR2", MediaKind::photo},
      {"x.CR\xFF", std::nullopt},
      {"a.MO\xE2\x84\xAA", std::nullopt},  // KELVIN SIGN lowers to k
      {"a.\xC3\x89"
       "R2",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(media_kind_of(c.name), c.kind);
  }
}

// Milliseconds are seconds × 1000 plus the whole milliseconds of the nanoseconds, truncated, so 1
// s and 999,900,000 ns give 1999. Negative seconds, nanoseconds outside 0 to 999,999,999 and a
// product that would overflow all give 0.
TEST(ModifiedMillis, Table) {
  struct Case {
    std::int64_t seconds;
    long nanos;
    std::int64_t millis;
  } cases[] = {
      {0, 0, 0},
      {1, 999'900'000, 1999},
      {kMtime, 123'456'789, kMtimeMillis + 123},
      {-1, 0, 0},
      {-86400, 500'000'000, 0},
      {0, -1, 0},
      {0, -999'999'999, 0},
      {5, 1'000'000'000, 0},
      {INT64_MAX, 0, 0},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_mtim.tv_sec = static_cast<time_t>(c.seconds);
    st.st_mtim.tv_nsec = c.nanos;
    EXPECT_EQ(modified_millis(st), c.millis) << c.seconds << " " << c.nanos;
  }
}

// Exactly one slash separates the base and the name, even when the base already ends in one.
TEST(JoinPath, OneSlash) {
  EXPECT_EQ(join_path("/Volumes/CARD", "a"), "/Volumes/CARD/a");
  EXPECT_EQ(join_path("/", "a"), "/a");
  EXPECT_EQ(join_path("rel/", "a"), "rel/a");
}

TEST(ScanMediaDir, ClassifiesAndReportsFiles) {
  ZoneGuard zone("UTC0");
  ScanFixtureDir card;
  file_at(card / "IMG_0001.CR2", exif::fixtures::dated_tiff("2023:06:15 14:30:00", std::nullopt));
  file_at(card / "clip.MOV", "0123456789");
  file_at(card / "notes.txt");
  file_at(card / "IMG_0002.JPG");
  file_at(card / "IMG_0003.");
  file_at(card / "mov");
  file_at(card / "photo.cr2.mp4");
  file_at(card / "NODATE.NEF", "no exif here");
  // A folder with a photo extension is walked into, not listed, so only inner.arw inside it
  // appears.
  make_dir(card / "ROLL.CR2");
  file_at(card / "ROLL.CR2/inner.arw");
  std::vector<MediaFile> found = scan(card.path());
  // Walk order follows the file system listing, so the results are sorted by name before
  // comparing; byte order puts upper case first.
  std::sort(found.begin(), found.end(),
            [](const MediaFile& a, const MediaFile& b) { return a.name < b.name; });
  const std::string tiff_size =
      std::to_string(exif::fixtures::dated_tiff("2023:06:15 14:30:00", std::nullopt).size());
  // Only IMG_0001.CR2 has a capture date: "2023:06:15 14:30:00" read in UTC is 1686839400000.
  // NODATE.NEF's 12 bytes carry none, so it keeps its mtime.
  std::vector<MediaFile> expected = {
      {MediaKind::photo, "IMG_0001.CR2", card / "IMG_0001.CR2", std::stoull(tiff_size),
       1686839400000},
      {MediaKind::photo, "NODATE.NEF", card / "NODATE.NEF", 12, kMtimeMillis},
      {MediaKind::video, "clip.MOV", card / "clip.MOV", 10, kMtimeMillis},
      {MediaKind::photo, "inner.arw", card / "ROLL.CR2/inner.arw", 4, kMtimeMillis},
      {MediaKind::video, "mov", card / "mov", 4, kMtimeMillis},
      {MediaKind::video, "photo.cr2.mp4", card / "photo.cr2.mp4", 4, kMtimeMillis},
  };
  EXPECT_EQ(found, expected);
}

// Any name starting with a dot is passed over, whether file or folder and at any depth, so nothing
// under .Trashes or .spotlight is reached.
TEST(ScanMediaDir, PassesOverHiddenEntries) {
  ScanFixtureDir card;
  make_dir(card / ".Trashes");
  file_at(card / ".Trashes/IMG_0001.CR2");
  file_at(card / "._IMG_0001.CR2");
  file_at(card / ".DS_Store");
  make_dir(card / ".spotlight");
  file_at(card / ".spotlight/A.CR2");
  make_dir(card / "sub");
  file_at(card / "sub/.hidden.mov");
  file_at(card / "sub/seen.mov");
  EXPECT_EQ(names_of(scan(card.path())), std::vector<std::string>{"seen.mov"});
}

TEST(ScanMediaDir, DepthFirstInListingOrder) {
  ScanFixtureDir card;
  make_dir(card / "A");
  file_at(card / "A/X.ARW");
  file_at(card / "B.ARW");
  make_dir(card / "C");
  file_at(card / "C/Y.ARW");
  std::vector<std::string> expected;
  // A folder's files appear at the folder's own place in the root listing, not after the root's
  // files.
  for (const std::string& name : listing(card.path())) {
    expected.push_back(name == "A" ? "X.ARW" : name == "C" ? "Y.ARW" : name);
  }
  EXPECT_EQ(names_of(scan(card.path())), expected);
}

// A link is read through for its capture date but reported with its own size and mtime. 21 is the
// length of "../store/IMG_0001.CR2", 14 that of "NOSUCHFILE.MP4", and 2000000 ms is the dangling
// link's 2000 s.
TEST(ScanMediaDir, FollowsLinks) {
  ZoneGuard zone("UTC0");
  ScanFixtureDir card;
  make_dir(card / "store");
  file_at(card / "store/IMG_0001.CR2",
          exif::fixtures::dated_tiff("2023:06:15 14:30:00", std::nullopt));
  make_dir(card / "links");
  ASSERT_EQ(::symlink("../store/IMG_0001.CR2", (card / "links/LINK.CR2").c_str()), 0);
  ASSERT_EQ(::symlink("NOSUCHFILE.MP4", (card / "links/CLIP.MP4").c_str()), 0);
  // Set on the links themselves; LINK.CR2's time goes unused because its target's capture date
  // wins.
  set_mtime(card / "links/LINK.CR2", 1000, 500'000'000);
  set_mtime(card / "links/CLIP.MP4", 2000);
  std::vector<MediaFile> found = scan(card / "links");
  std::sort(found.begin(), found.end(),
            [](const MediaFile& a, const MediaFile& b) { return a.name < b.name; });
  std::vector<MediaFile> expected = {
      {MediaKind::video, "CLIP.MP4", card / "links/CLIP.MP4", 14, 2000000},
      {MediaKind::photo, "LINK.CR2", card / "links/LINK.CR2", 21, 1686839400000},
  };
  EXPECT_EQ(found, expected);
}

// a/LOOP and a/ROOT both lead back to the card folder, and l1 and l2 both lead to shared, yet each
// folder's files must be listed once.
TEST(ScanMediaDir, EntersEachFolderOnce) {
  ScanFixtureDir card;
  make_dir(card / "a");
  file_at(card / "a/IN_A.MOV");
  ASSERT_EQ(::symlink("..", (card / "a/LOOP").c_str()), 0);
  ASSERT_EQ(::symlink(card.path().c_str(), (card / "a/ROOT").c_str()), 0);
  make_dir(card / "shared");
  file_at(card / "shared/ONCE.MOV");
  ASSERT_EQ(::symlink("shared", (card / "l1").c_str()), 0);
  ASSERT_EQ(::symlink("shared", (card / "l2").c_str()), 0);
  std::vector<MediaFile> found = scan(card.path());
  std::vector<std::string> names = names_of(found);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IN_A.MOV", "ONCE.MOV"}));
  // ONCE.MOV is listed under the first of shared, l1 and l2 in the listing.
  std::string first;
  for (const std::string& name : listing(card.path())) {
    if (name == "shared" || name == "l1" || name == "l2") {
      first = name;
      break;
    }
  }
  for (const MediaFile& f : found) {
    if (f.name == "ONCE.MOV") {
      // The path kept is the one reached first in listing order.
      EXPECT_EQ(f.path, card / (first + "/ONCE.MOV"));
    }
  }
}

// Opening a FIFO for reading would block with no writer, so the one-second bound shows the walk
// never opens it. It is still listed, with size 0 and its mtime.
TEST(ScanMediaDir, NamedPipeIsListedButNeverOpened) {
  ScanFixtureDir card;
  ASSERT_EQ(::mkfifo((card / "PIPE.CR2").c_str(), 0644), 0);
  set_mtime(card / "PIPE.CR2", kMtime);
  auto start = std::chrono::steady_clock::now();
  std::vector<MediaFile> found = scan(card.path());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, MediaKind::photo);
  EXPECT_EQ(found[0].size, 0u);
  EXPECT_EQ(found[0].taken_at, kMtimeMillis);
}

// Bytes that are not valid UTF-8 become U+FFFD in both name and path, one for the lone "\xC3" and
// one each for \xFF and \xFE. x.CR\xFF is not listed because of its bad extension.
TEST(ScanMediaDir, IllFormedNamesBecomeReplacementCharacters) {
  ScanFixtureDir card;
  make_dir(card / "d\xC3");
  file_at(card / "d\xC3/bad\xFF\xFE.CR2");
  file_at(card / "d\xC3/x.CR\xFF");
  std::vector<MediaFile> found = scan(card.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "bad\xEF\xBF\xBD\xEF\xBF\xBD.CR2");
  EXPECT_EQ(found[0].path, card / "d\xEF\xBF\xBD/bad\xEF\xBF\xBD\xEF\xBF\xBD.CR2");
}

// A time before the epoch reports 0, while 1.9999 s reports 1999.
TEST(ScanMediaDir, PreEpochTimes) {
  ScanFixtureDir card;
  file_at(card / "OLD.MOV");
  set_mtime(card / "OLD.MOV", -86400);
  file_at(card / "SUBSEC.mov");
  set_mtime(card / "SUBSEC.mov", 1, 999'900'000);
  std::vector<MediaFile> found = scan(card.path());
  std::sort(found.begin(), found.end(),
            [](const MediaFile& a, const MediaFile& b) { return a.name < b.name; });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].taken_at, 0);
  EXPECT_EQ(found[1].taken_at, 1999);
}

// An empty folder, a missing path and a path that is a file all yield nothing. A trailing slash on
// the root does not double the slash in the listed paths.
TEST(ScanMediaDir, RootsWithoutMedia) {
  ScanFixtureDir card;
  EXPECT_TRUE(scan(card.path()).empty());
  EXPECT_TRUE(scan(card / "missing").empty());
  file_at(card / "file.MOV");
  EXPECT_TRUE(scan(card / "file.MOV").empty());
  EXPECT_EQ(scan(card.path() + "/").at(0).path, card / "file.MOV");
}

TEST(ScanMediaDir, UnreadableFolderContributesNothing) {
  ScanFixtureDir card;
  make_dir(card / "locked");
  file_at(card / "locked/HIDDEN.MOV");
  file_at(card / "SEEN.MOV");
  // The card is opened to others so the unprivileged child below can reach it, and the locked
  // folder gets mode 000. That folder is set back to 0755 afterwards so the fixture can delete it.
  ASSERT_EQ(::chmod(card.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((card / "locked").c_str(), 0), 0);
  // Root reads mode-000 folders, so the scan then runs in a child process
  // under an unprivileged user.
  std::vector<std::string> names;
  if (::geteuid() != 0) {
    names = names_of(scan(card.path()));
  } else {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      // setgid must come before setuid, since after dropping the user the process could no longer
      // change its group. Exit status 2 marks a failed switch and 3 a short write to the pipe.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      std::string text;
      for (const auto& f : scan(card.path())) text += f.name + "\n";
      ssize_t written = ::write(fds[1], text.data(), text.size());
      ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    // The parent reads to end of file before waiting, so it has every name before it checks the
    // child's exit status.
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Each name in the text ends with '\n', so splitting at each newline recovers the list.
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      names.push_back(text.substr(start, nl - start));
    }
  }
  ::chmod((card / "locked").c_str(), 0755);
  EXPECT_EQ(names, std::vector<std::string>{"SEEN.MOV"});
}

// Builds a chain of `depth` folders named "d" with a clip at the bottom and
// one every 1000 levels, by descriptor, since the paths outgrow PATH_MAX.
void build_deep_tree(const std::string& root, int depth) {
  // Every step works relative to an open descriptor, and only one folder is held open at a time,
  // so no path longer than PATH_MAX is ever passed.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 1; level <= depth; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    // Clips sit at every 1000th level and at the bottom; with depth 5000 both rules pick the last
    // level.
    if (level % 1000 == 0 || level == depth) {
      int file = ::openat(fd, "C.MOV", O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(file, 0);
      ::close(file);
    }
  }
  ::close(fd);
}

TEST(ScanMediaDir, DeepTree) {
  ScanFixtureDir card;
  const int depth = 5000;
  build_deep_tree(card.path(), depth);
  file_at(card / "TOP.MOV");
  std::vector<MediaFile> found = scan(card.path());
  // 5000 levels give clips at 1000, 2000, 3000, 4000 and 5000, plus TOP.MOV: 6 files.
  ASSERT_EQ(found.size(), 1u + depth / 1000);
  std::size_t longest = 0;
  for (const auto& f : found) longest = std::max(longest, f.path.size());
  // The deepest path is the card folder, 5000 "/d" parts of two bytes each, and the six bytes of
  // "/C.MOV".
  EXPECT_EQ(longest, card.path().size() + 2 * depth + 6);
  EXPECT_GT(longest, static_cast<std::size_t>(PATH_MAX));
}

// Keeps RLIMIT_NOFILE low while alive.
class FileLimit {
 public:
  // Lowers only the soft limit and keeps the previous limits for the destructor to put back.
  explicit FileLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &low);
  }
  ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// open returns the lowest unused descriptor, so opening and then closing /dev/null reports it.
int lowest_free_descriptor() {
  int fd = ::open("/dev/null", O_RDONLY);
  ::close(fd);
  return fd;
}

TEST(ScanMediaDir, DeepTreeWithFewDescriptors) {
  ScanFixtureDir card;
  build_deep_tree(card.path(), 1200);
  std::vector<MediaFile> found;
  {
    // Allows just eight descriptors beyond those already open, far fewer than the 1200 levels; the
    // inner block restores the limit before the check.
    FileLimit limit(static_cast<rlim_t>(lowest_free_descriptor() + 8));
    scan_media_dir(card.path(), found);
  }
  // The clips at levels 1000 and 1200 must both be found.
  EXPECT_EQ(found.size(), 2u);
}

}  // namespace
}  // namespace lumivex::ingest
