// Random-access byte sources for the EXIF reader: a file descriptor (pread)
// and a span of memory. read_at() never reads past the source's size.
// A source is used by one thread at a time; it does not own the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumivex::exif {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total number of bytes the reader may look at.
  virtual std::uint64_t size() const = 0;
  // Reads up to out.size() bytes at offset. Returns the count read (short
  // only at the end of the source), or -1 when the read failed.
  virtual std::int64_t read_at(std::uint64_t offset, std::span<std::byte> out) = 0;
};

// Bytes of an open file descriptor, limited to `size` bytes.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::int64_t read_at(std::uint64_t offset, std::span<std::byte> out) override;

 private:
  int fd_;
  std::uint64_t size_;
};

// Bytes held in memory (tests, fuzzing).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::int64_t read_at(std::uint64_t offset, std::span<std::byte> out) override;

 private:
  std::span<const std::byte> bytes_;
};

}  // namespace lumivex::exif
