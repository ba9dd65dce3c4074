/*
 * Answers lookups from the fake's maps by exact key; an absent key yields nothing, as an unset
 * variable or an unreadable file would.
 */
#include "shell/plugins/path_environment-fake.h"

namespace lumivex::shell {

std::optional<std::string> FakePathEnvironment::variable(std::string_view name) const {
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakePathEnvironment::read_text_file(const std::string& path) const {
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumivex::shell
