// The records of the permission catalogue: one PermissionManifest per command
// namespace, each with its permissions and its default set.
//
// Plain values, built once (on the context thread) and read-only afterwards;
// any thread may read them once built. Maps use std::map<std::string, ...>,
// which orders keys byte by byte as unsigned values, so a key that is a proper
// prefix of another sorts before it, and lookups are by exact text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumivex::shell {

struct Permission {
  std::string identifier;                     // equal to its key in the manifest
  std::vector<std::string> allowed_commands;  // command names, with "_"
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // References in their stored order: a permission identifier of the same
  // namespace, or "<namespace>:<set>" naming a set of another namespace.
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
  std::optional<nlohmann::json> json_value;
};

using PermissionManifests = std::map<std::string, PermissionManifest>;

// The permission identifier for a command by the catalogue's rule:
// prefix ("allow-" or "deny-") + the command name with every "_" made "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// Splits a qualified set reference "<namespace>:<set>" at its last ":".
// Answers nothing for a text without ":".
struct SetReference {
  std::string_view manifest;
  std::string_view set;
};
std::optional<SetReference> split_set_reference(std::string_view reference);

}  // namespace lumivex::shell
