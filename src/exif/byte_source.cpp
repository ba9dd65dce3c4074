/*
 * Implements read_at() for both sources: each clamps the request to the source's size, returns 0
 * at or past the end, and otherwise returns how many bytes it could copy.
 */
#include "exif/byte_source.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace lumivex::exif {

std::int64_t FileSource::read_at(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= size_) return 0;
  std::size_t want = out.size();
  if (want > size_ - offset) want = static_cast<std::size_t>(size_ - offset);
  std::size_t done = 0;
  while (done < want) {
    // pread may return fewer bytes than asked, so it is called again from the advanced offset
    // until want bytes arrive; an interrupted call is retried.
    ssize_t n = ::pread(fd_, out.data() + done, want - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;  // the file is shorter than it was
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t MemorySource::read_at(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= bytes_.size()) return 0;
  std::size_t n = out.size();
  if (n > bytes_.size() - offset) n = static_cast<std::size_t>(bytes_.size() - offset);
  if (n > 0) std::memcpy(out.data(), bytes_.data() + offset, n);
  return static_cast<std::int64_t>(n);
}

}  // namespace lumivex::exif
