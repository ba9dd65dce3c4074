// Test helper: a temporary folder (its name may carry the fake-card marker)
// removed with everything under it, and small file writers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace lumivex::ingest::testing {

class ScanFixtureDir {
 public:
  explicit ScanFixtureDir(const std::string& prefix = "lumivex-fake-card-") {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScanFixtureDir() {
    // rm copes with trees deeper than PATH_MAX.
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
      // Nothing more can be done in a destructor.
    }
  }
  ScanFixtureDir(const ScanFixtureDir&) = delete;
  ScanFixtureDir& operator=(const ScanFixtureDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + path);
}

// Sets the modification time (seconds and nanoseconds since the epoch) of
// the entry itself, links not followed.
inline void set_mtime(const std::string& path, std::int64_t seconds, long nanos = 0) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = nanos;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

}  // namespace lumivex::ingest::testing
