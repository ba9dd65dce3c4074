// A PathEnvironment that answers from the values a test puts into it: no
// variable, home, current folder, executable or file is taken from the
// process. Use from one thread.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "shell/plugins/path_environment.h"

namespace lumivex::shell {

class FakePathEnvironment final : public PathEnvironment {
 public:
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<std::string> home;
  tl::expected<std::string, std::string> current = tl::unexpected(std::string("no current folder"));
  tl::expected<std::string, std::string> executable = tl::unexpected(std::string("no executable"));
  std::map<std::string, std::string> files;  // path -> content

  std::optional<std::string> variable(std::string_view name) const override;
  std::optional<std::string> home_folder() const override { return home; }
  tl::expected<std::string, std::string> current_folder() const override { return current; }
  tl::expected<std::string, std::string> executable_file() const override { return executable; }
  std::optional<std::string> read_text_file(const std::string& path) const override;
};

}  // namespace lumivex::shell
