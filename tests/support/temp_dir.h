// Test support: a temporary folder removed with everything in it when the
// object goes away.
//
// Use from one thread.
#pragma once

#include <string>
#include <string_view>

namespace lumivex::test {

class TempDir {
 public:
  // Creates a fresh folder under $TMPDIR (or /tmp) whose name begins with
  // `prefix`.
  explicit TempDir(std::string_view prefix = "lumivex-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes `bytes` to the file at `path` (created or truncated); false on failure.
bool write_file(const std::string& path, std::string_view bytes);

}  // namespace lumivex::test
