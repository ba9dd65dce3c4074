/*
 * Creates a uniquely named temporary folder with mkdtemp and removes it recursively on
 * destruction, first restoring owner permissions on every folder so one a test locked cannot block
 * removal. An empty path_ marks failed creation, and the destructor then does nothing.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace lumivex::test {

TempDir::TempDir(std::string_view prefix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir && *dir ? dir : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern holds the created name only on
  // success.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Make every folder writable again so that removal cannot stop half-way.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinks are skipped so permissions never change on folders outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  // The top folder is fixed separately, since the iterator cannot enter it while it is unreadable.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

bool write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state after the write covers both open and write failures.
  return static_cast<bool>(out);
}

}  // namespace lumivex::test
