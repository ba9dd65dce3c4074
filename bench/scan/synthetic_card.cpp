/*
 * Builds a fake memory card on disk for benchmarks. One loop numbers every file, puts the photos
 * first and the videos after, and groups them into folders of 100 under DCIM. Each photo starts
 * with a small TIFF from the exif fixtures and is then grown to its full size. A marker written at
 * the end lets a later call with the same counts skip the work.
 */
#include "synthetic_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "exif/exif_fixtures.h"

namespace lumivex::bench {
namespace {

// Reads errno, so it must run before any other call can change it.
tl::unexpected<std::string> failed(const std::string& what) {
  return tl::unexpected(fmt::format("{}: {}", what, std::strerror(errno)));
}

std::string photo_bytes(int i) {
  char date[32];
  // For example, i = 61 gives "2023:02:06 13:01:01".
  std::snprintf(date, sizeof date, "2023:%02d:%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24,
                i % 60, (i / 60) % 60);
  using namespace lumivex::exif::fixtures;
  TiffSpec spec;
  spec.ifd0 = {raw_entry(0x0100, kLong, 1, std::string("\xA0\x17\0\0", 4)),
               raw_entry(0x0101, kLong, 1, std::string("\x70\x0F\0\0", 4)),
               ascii_entry(0x010F, "Canon"),
               ascii_entry(0x0110, "Canon EOS R5"),
               raw_entry(0x0112, kShort, 1, std::string("\x01\0\0\0", 4)),
               ascii_entry(0x0131, "Firmware Version 1.8.1"),
               ascii_entry(0x0132, date),
               ascii_entry(0x013B, "Lumivex Bench")};
  spec.exif = std::vector<Entry>{raw_entry(0x829A, kLong, 2, std::string(8, '\x01')),
                                 raw_entry(0x8827, kShort, 1, std::string("\x64\0\0\0", 4)),
                                 ascii_entry(0x9003, date), ascii_entry(0x9004, date),
                                 raw_entry(0x9286, kUndefined, 64, std::string(64, ' '))};
  return make_tiff(spec);
}

}  // namespace

tl::expected<void, std::string> make_synthetic_card(const std::string& root, int photos,
                                                    int videos) {
  const std::string marker = fmt::format("{}/.complete-{}-{}", root, photos, videos);
  // The counts are part of the marker's name, so a card made with other counts is removed and
  // rebuilt.
  if (::access(marker.c_str(), F_OK) == 0) return {};
  std::error_code error;
  std::filesystem::remove_all(root, error);
  if (error) return tl::unexpected(fmt::format("remove {}: {}", root, error.message()));
  ::mkdir(root.c_str(), 0755);
  if (::mkdir((root + "/DCIM").c_str(), 0755) != 0) return failed("mkdir " + root + "/DCIM");
  const int per_folder = 100;
  for (int i = 0; i < photos + videos; ++i) {
    const std::string folder = fmt::format("{}/DCIM/{}CANON", root, 100 + i / per_folder);
    // Each folder is made once, at its first index: i = 250 goes into 102CANON, which was made at
    // i = 200.
    if (i % per_folder == 0 && ::mkdir(folder.c_str(), 0755) != 0) return failed("mkdir " + folder);
    const bool photo = i < photos;
    // Videos keep the running index, so with 10 photos the first video is MVI_00010.MOV.
    const std::string path =
        fmt::format("{}/{}_{:05d}.{}", folder, photo ? "IMG" : "MVI", i, photo ? "CR2" : "MOV");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return failed("create " + path);
    bool written = true;
    if (photo) {
      const std::string bytes = photo_bytes(i);
      // ftruncate grows the file past the written bytes without writing the rest.
      written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                ::ftruncate(fd, kSyntheticPhotoSize) == 0;
    } else {
      written = ::ftruncate(fd, 80 << 20) == 0;
    }
    if (!written) {
      // Built before close so that errno still holds the reason the write or ftruncate failed.
      auto error_text = failed("write " + path);
      ::close(fd);
      return error_text;
    }
    ::close(fd);
  }
  // Written only after every file, so an interrupted run leaves no marker and the card is rebuilt
  // next time.
  std::ofstream(marker) << "ok\n";
  return {};
}

}  // namespace lumivex::bench
