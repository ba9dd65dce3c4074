// What the path plug-in reads of the process's surroundings: environment
// variables, the home folder, the current folder, the running executable's
// file and small text files (the user-dirs file). The posix implementation
// asks the system; FakePathEnvironment (path_environment-fake.h) answers from
// fixed values, so that the folder rules are tested without a real HOME.
// Implementations are called on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::shell {

class PathEnvironment {
 public:
  virtual ~PathEnvironment() = default;

  // The variable's value; nothing when it is not set.
  virtual std::optional<std::string> variable(std::string_view name) const = 0;
  // The user's home folder: $HOME, else the user database's entry; nothing
  // when neither names one.
  virtual std::optional<std::string> home_folder() const = 0;
  // The process's current folder, or why it cannot be had.
  virtual tl::expected<std::string, std::string> current_folder() const = 0;
  // The absolute path of the running program's file, or why it cannot be had.
  virtual tl::expected<std::string, std::string> executable_file() const = 0;
  // The whole content of a small text file; nothing when it cannot be read.
  virtual std::optional<std::string> read_text_file(const std::string& path) const = 0;
};

// The process's own surroundings, asked of the system at each call.
std::unique_ptr<PathEnvironment> make_posix_path_environment();

}  // namespace lumivex::shell
