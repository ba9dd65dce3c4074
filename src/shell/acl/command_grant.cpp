/*
 * Joins PLUGIN_PREFIX, namespace and command: namespace "path" and command "join" give
 * "plugin:path|join".
 */
#include "shell/acl/command_grant.h"

namespace lumivex::shell {

std::string command_identifier(std::string_view plugin, std::string_view command) {
  std::string identifier(PLUGIN_PREFIX);
  identifier += plugin;
  identifier += '|';
  identifier += command;
  return identifier;
}

}  // namespace lumivex::shell
