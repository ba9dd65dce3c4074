// Test files for the upload tests: a temporary folder with files of chosen
// sizes and deterministic contents, removed at the end of the test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace lumivex::ingest {

class UploadFiles {
 public:
  UploadFiles() {
    char tmpl[] = "/tmp/lumivex-upload-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~UploadFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  UploadFiles(const UploadFiles&) = delete;
  UploadFiles& operator=(const UploadFiles&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Byte i of every test file.
  static char byte_at(std::uint64_t i) { return static_cast<char>((i * 2654435761u) >> 13); }

  static std::string contents(std::uint64_t from, std::uint64_t to) {
    std::string bytes(to - from, '\0');
    for (std::uint64_t i = from; i < to; ++i) bytes[i - from] = byte_at(i);
    return bytes;
  }

  // Writes bytes [from, to) at the end of the file.
  static void append(const std::string& path, std::uint64_t from, std::uint64_t to) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::uint64_t step = 1 << 20;
    for (std::uint64_t at = from; at < to; at += step) {
      out << contents(at, std::min(to, at + step));
    }
  }

  std::string make(const std::string& name, std::uint64_t size) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    append(path, 0, size);
    return path;
  }

  // A named pipe that nothing writes to: opening it for reading in blocking
  // mode would wait for ever.
  std::string make_fifo(const std::string& name) const {
    const std::string path = (dir_ / name).string();
    ::mkfifo(path.c_str(), 0600);
    return path;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace lumivex::ingest
