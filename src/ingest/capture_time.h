// Capture time of a photo from its EXIF block: DateTimeOriginal of the Exif
// IFD, else DateTime of IFD0, read as local wall time and converted through
// the local zone (see local_zone.h; the caller loads the zone once per scan).
// Gives nothing in every case of failure. Called on the companion thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace lumivex::ingest {

inline constexpr std::size_t SCAN_SNIFF_SIZE = 4096;

// Milliseconds since the Unix epoch, or nothing. Only a path that names a
// regular file once links are followed is opened.
std::optional<std::int64_t> read_capture_time(const std::string& path);

// The same for the entry `name` of the open folder `dir_fd`, whose status
// with links followed is `followed` (already read by the caller).
std::optional<std::int64_t> read_capture_time_at(int dir_fd, const char* name,
                                                 const struct stat& followed);

// The capture time held by the EXIF data of an open file of `size` bytes.
std::optional<std::int64_t> capture_time_of_file(int fd, std::uint64_t size);

}  // namespace lumivex::ingest
