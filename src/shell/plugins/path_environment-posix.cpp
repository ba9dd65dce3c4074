/*
 * Answers PathEnvironment from the running process at each call: the C environment, the password
 * database, getcwd, the /proc/self/exe link and a bounded file read. Where a system buffer can be
 * too small, it is doubled and the call retried.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/os_error.h"
#include "shell/plugins/path_environment.h"

namespace lumivex::shell {
namespace {

// The user-dirs file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxTextFileBytes = 1024 * 1024;

class PosixPathEnvironment final : public PathEnvironment {
 public:
  std::optional<std::string> variable(std::string_view name) const override {
    // Copied into a std::string so that getenv gets a NUL-terminated name.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::optional<std::string> home_folder() const override {
    // An empty HOME is treated like an unset one and falls through to the user database.
    if (auto home = variable("HOME"); home && !home->empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no bound; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A nonzero return, or a zero return with found left null because the user has no entry,
    // yields nothing, as does an empty home field.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::string(found->pw_dir);
  }

  tl::expected<std::string, std::string> current_folder() const override {
    std::vector<char> buffer(4096);
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
      // ERANGE means only that the buffer was too small (4096, then 8192, and so on); any other
      // error ends the loop with the system's text.
      if (errno != ERANGE) {
        return tl::unexpected("cannot read the current folder: " + os_error_text(errno));
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  tl::expected<std::string, std::string> executable_file() const override {
    std::vector<char> buffer(4096);
    for (;;) {
      ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) {
        return tl::unexpected("cannot find the program's file: " + os_error_text(errno));
      }
      // readlink does not add a terminator and cuts a long target silently, so a result filling
      // the whole buffer may be cut and is retried at double size.
      if (static_cast<std::size_t>(n) < buffer.size()) {
        return std::string(buffer.data(), static_cast<std::size_t>(n));
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::optional<std::string> read_text_file(const std::string& path) const override {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    char chunk[4096];
    // The last short read fails yet has gcount above zero, so its tail is still appended before
    // the loop ends.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
      text.append(chunk, static_cast<std::size_t>(file.gcount()));
      // Gives up once more than a mebibyte has been read, without reading the rest.
      if (text.size() > kMaxTextFileBytes) return std::nullopt;
    }
    // bad() tells a read error apart from end of file, which also ends the loop.
    if (file.bad()) return std::nullopt;
    return text;
  }
};

}  // namespace

std::unique_ptr<PathEnvironment> make_posix_path_environment() {
  return std::make_unique<PosixPathEnvironment>();
}

}  // namespace lumivex::shell
