/*
 * Serves reads from one cached window of up to READ_WINDOW_SIZE bytes, loaded by fill() at an
 * offset. read() copies from the window when the range lies inside it, reads straight into the
 * caller's memory when the range is larger than the buffer, and otherwise refills the window at
 * the requested offset.
 */
#include "exif/buffered_reader.h"

#include <cstring>

namespace lumivex::exif {

bool BufferedReader::fill(std::uint64_t offset) {
  std::int64_t n = source_.read_at(offset, buffer_);
  if (n < 0) {
    window_size_ = 0;
    return false;
  }
  window_start_ = offset;
  window_size_ = static_cast<std::size_t>(n);
  return true;
}

std::span<const std::byte> BufferedReader::window_at(std::uint64_t offset) {
  if (window_size_ == 0 || offset != window_start_) {
    if (!fill(offset)) return {};
  }
  return {buffer_.data(), window_size_};
}

bool BufferedReader::read(std::uint64_t offset, void* dst, std::size_t n) {
  if (n == 0) return true;
  if (offset > size() || n > size() - offset) return false;
  auto in_window = [&] {
    return offset >= window_start_ && offset - window_start_ <= window_size_ &&
           n <= window_size_ - (offset - window_start_);
  };
  if (window_size_ > 0 && in_window()) {
    std::memcpy(dst, buffer_.data() + (offset - window_start_), n);
    return true;
  }
  if (n > buffer_.size()) {
    std::int64_t got = source_.read_at(offset, {static_cast<std::byte*>(dst), n});
    return got == static_cast<std::int64_t>(n);
  }
  // A fill that returned fewer than n bytes leaves the range outside the window, so the read
  // reports false.
  if (!fill(offset) || !in_window()) return false;
  std::memcpy(dst, buffer_.data(), n);
  return true;
}

}  // namespace lumivex::exif
