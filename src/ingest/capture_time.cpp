/*
 * Turns the first EXIF date field found in a file into Unix milliseconds through the local zone.
 * read_capture_time stats the path and defers to read_capture_time_at, which checks for a regular
 * file, opens it and hands the descriptor to capture_time_of_file; every failure along the way
 * gives nothing.
 */
#include "ingest/capture_time.h"

#include <fcntl.h>

#include "exif/byte_source.h"
#include "exif/exif_reader.h"
#include "ingest/exif_datetime.h"
#include "ingest/local_zone.h"
#include "ingest/owned_fd.h"
#include "base/utf8_text.h"

namespace lumivex::ingest {
namespace {

// The scan's sniff size must match the size the EXIF reader sniffs.
static_assert(SCAN_SNIFF_SIZE == exif::SNIFF_SIZE);

// O_NONBLOCK keeps the open from waiting on a FIFO or device, and O_NOCTTY keeps a terminal from
// becoming the controlling one.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

std::optional<std::int64_t> capture_time_of_source(exif::ByteSource& source) {
  exif::ExifReader reader(source);
  if (!reader.read()) return std::nullopt;
  auto field = reader.find(exif::Directory::exif, exif::TAG_DATE_TIME_ORIGINAL);
  if (!field) field = reader.find(exif::Directory::ifd0, exif::TAG_DATE_TIME);
  if (!field) return std::nullopt;
  // The field found first decides alone: no fall-back to the other tag.
  auto first = reader.first_ascii_string(*field);
  // Both levels must hold a value before the text is parsed.
  if (!first || !*first) return std::nullopt;
  auto wall = parse_exif_datetime(utf8_lossy(**first));
  if (!wall) return std::nullopt;
  return local_to_unix_millis(*wall);
}

}  // namespace

std::optional<std::int64_t> capture_time_of_file(int fd, std::uint64_t size) {
  exif::FileSource source(fd, size);
  return capture_time_of_source(source);
}

std::optional<std::int64_t> read_capture_time_at(int dir_fd, const char* name,
                                                 const struct stat& followed) {
  if (!S_ISREG(followed.st_mode)) return std::nullopt;
  int fd = ::openat(dir_fd, name, kOpenFlags);
  if (fd < 0) return std::nullopt;
  OwnedFd file(fd);  // closed when the read ends, whatever the outcome
  return capture_time_of_file(file.fd(), static_cast<std::uint64_t>(followed.st_size));
}

std::optional<std::int64_t> read_capture_time(const std::string& path) {
  struct stat followed;
  if (::stat(path.c_str(), &followed) != 0) return std::nullopt;
  return read_capture_time_at(AT_FDCWD, path.c_str(), followed);
}

}  // namespace lumivex::ingest
