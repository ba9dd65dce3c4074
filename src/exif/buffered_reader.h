// A read-through buffer over a ByteSource: exact reads at any offset, served
// from one window of the source so that neighbouring small reads cost one
// system call. Used inside the EXIF reader only; one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "exif/byte_source.h"

namespace lumivex::exif {

inline constexpr std::size_t READ_WINDOW_SIZE = 4096;

class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source) : source_(source) {}

  std::uint64_t size() const { return source_.size(); }

  // Copies exactly n bytes at offset into dst; false when the source ends
  // before offset + n or a read fails.
  bool read(std::uint64_t offset, void* dst, std::size_t n);

  // The bytes of the window that starts at offset (at most READ_WINDOW_SIZE,
  // fewer at the end of the source); empty when nothing can be read there.
  std::span<const std::byte> window_at(std::uint64_t offset);

 private:
  bool fill(std::uint64_t offset);

  ByteSource& source_;
  std::array<std::byte, READ_WINDOW_SIZE> buffer_;  // only window_size_ bytes are valid
  std::uint64_t window_start_ = 0;
  std::size_t window_size_ = 0;
};

}  // namespace lumivex::exif
