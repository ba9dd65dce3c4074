/*
 * Builds catalogue identifiers from command names and splits qualified set references with plain
 * character scans.
 */
#include "shell/acl/permission.h"

namespace lumivex::shell {

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

std::optional<SetReference> split_set_reference(std::string_view reference) {
  std::size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The split is at the last colon, so "a:b:c" gives "a:b" and "c".
  return SetReference{reference.substr(0, colon), reference.substr(colon + 1)};
}

}  // namespace lumivex::shell
