// The records of the command grants: which pages in which windows and web
// views may call a command, keyed by the command identifier
// "plugin:<namespace>|<command>".
//
// Plain values, built once and read-only afterwards; the permission authority
// reads them under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/glob_pattern.h"

namespace lumivex::shell {

// The calling page is one of the application's own pages.
struct LocalContext {};

// The calling page is another page whose address matches a pattern. The
// pattern is held as text and compiled, as a glob over the serialized address.
struct RemoteContext {
  std::string url_pattern;
  GlobPattern compiled;
};

using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
  ExecutionContext context;
  std::vector<GlobPattern> window_labels;
  std::vector<GlobPattern> webview_labels;
  std::optional<std::uint64_t> scope_key;
};

// Command identifier -> its entries (never an empty list). Looked up by a
// view of the identifier, without a copy of it.
using CommandGrants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

// The shell's scope values, by scope key and by namespace. Empty in this
// application; kept so that the authority's state is complete.
struct ScopeStores {
  std::map<std::uint64_t, std::vector<nlohmann::json>> by_key;
  std::map<std::string, std::vector<nlohmann::json>> by_namespace;
};

// "plugin:" + namespace + "|" + command.
std::string command_identifier(std::string_view plugin, std::string_view command);

inline constexpr std::string_view PLUGIN_PREFIX = "plugin:";

}  // namespace lumivex::shell
