/*
 * Turns the grant declarations into allow and deny tables of command identifiers. For each grant,
 * resolve_reference splits a reference and finds its manifest and either a set or a single
 * permission. resolve_set then walks the set's entries, recursing on qualified ones, and records
 * the commands it reaches in one Reached pair. make_entry turns each reached command into one
 * GrantEntry, and the first error anywhere aborts the whole result.
 */
#include "main/command_grants.h"

#include <set>

#include <fmt/format.h>

namespace lumivex::app {
namespace {

using shell::PermissionManifest;
using shell::PermissionSet;

// Sets refer to sets; a chain longer than this is a cycle.
constexpr int kMaxSetDepth = 16;

// Filled once per grant; std::set drops a command reached through several references, so each
// grant adds at most one entry per command and table.
struct Reached {
  std::set<std::string> allowed;  // command identifiers
  std::set<std::string> denied;
};

tl::expected<void, std::string> resolve_reference(const shell::PermissionManifests& manifests,
                                                  std::string_view reference, int depth,
                                                  Reached& reached);

tl::expected<void, std::string> resolve_set(const shell::PermissionManifests& manifests,
                                            std::string_view manifest_name,
                                            const PermissionManifest& manifest,
                                            const PermissionSet& set, int depth, Reached& reached) {
  // Depth starts at 0 and each qualified entry adds one, so chains up to 17 sets deep resolve and
  // a cycle fails here instead of recursing without end.
  if (depth > kMaxSetDepth) {
    return tl::unexpected(fmt::format("permission sets nest too deeply at {}", manifest_name));
  }
  std::string_view plugin = plugin_namespace(manifest_name);
  for (const std::string& entry : set.permissions) {
    // A colon marks a reference into any manifest, possibly another namespace; a bare name must be
    // a permission of this same manifest.
    if (entry.find(':') != std::string::npos) {
      auto resolved = resolve_reference(manifests, entry, depth + 1, reached);
      if (!resolved) return resolved;
      continue;
    }
    auto permission = manifest.permissions.find(entry);
    if (permission == manifest.permissions.end()) {
      return tl::unexpected(fmt::format("unknown permission {}:{}", manifest_name, entry));
    }
    for (const auto& command : permission->second.allowed_commands) {
      // Identifiers use the plug-in namespace, not the manifest name: for manifest "core:path" the
      // identifier is "plugin:path|" followed by the command.
      reached.allowed.insert(shell::command_identifier(plugin, command));
    }
    for (const auto& command : permission->second.denied_commands) {
      reached.denied.insert(shell::command_identifier(plugin, command));
    }
  }
  return {};
}

tl::expected<void, std::string> resolve_reference(const shell::PermissionManifests& manifests,
                                                  std::string_view reference, int depth,
                                                  Reached& reached) {
  auto split = shell::split_set_reference(reference);
  if (!split) return tl::unexpected(fmt::format("unqualified permission reference {}", reference));
  auto manifest = manifests.find(std::string(split->manifest));
  if (manifest == manifests.end()) {
    return tl::unexpected(fmt::format("unknown permission namespace in {}", reference));
  }
  const PermissionManifest& found = manifest->second;
  const PermissionSet* set = nullptr;
  // The default set is matched by its identifier and checked before the named sets, so a named set
  // with the same identifier is never used.
  if (found.default_set && found.default_set->identifier == split->set) {
    set = &*found.default_set;
  } else if (auto further = found.sets.find(std::string(split->set)); further != found.sets.end()) {
    set = &further->second;
  }
  if (set != nullptr) {
    return resolve_set(manifests, manifest->first, found, *set, depth, reached);
  }
  // Not a set: a single permission of that namespace.
  PermissionSet single{std::string(split->set), {}, {std::string(split->set)}};
  // Sending the one-permission set through resolve_set gives an unknown name the same "unknown
  // permission" error as an entry inside a real set.
  return resolve_set(manifests, manifest->first, found, single, depth, reached);
}

tl::expected<shell::GrantEntry, std::string> make_entry(const GrantDeclaration& grant) {
  auto pattern = shell::compile_glob(grant.window);
  if (!pattern) {
    return tl::unexpected(fmt::format("window pattern {}: {}", grant.window, pattern.error()));
  }
  shell::GrantEntry entry;
  entry.context = shell::LocalContext{};
  entry.window_labels.push_back(std::move(*pattern));
  return entry;
}

}  // namespace

std::string_view plugin_namespace(std::string_view manifest) {
  constexpr std::string_view core = "core:";
  // Only a leading "core:" is removed: "core:window" gives "window", while a name such as "shell"
  // is returned as it is.
  return manifest.starts_with(core) ? manifest.substr(core.size()) : manifest;
}

tl::expected<ResolvedGrants, std::string> resolve_command_grants(
    const shell::PermissionManifests& manifests, std::span<const GrantDeclaration> grants) {
  ResolvedGrants resolved;
  for (const GrantDeclaration& grant : grants) {
    // A grant with local false fails the whole call, even after earlier grants have resolved.
    if (!grant.local) return tl::unexpected(std::string("remote grants are not supported"));
    Reached reached;
    for (std::string_view reference : grant.permissions) {
      auto done = resolve_reference(manifests, reference, 0, reached);
      if (!done) return tl::unexpected(done.error());
    }
    auto add_entries = [&grant](const std::set<std::string>& identifiers,
                                shell::CommandGrants& table) -> tl::expected<void, std::string> {
      for (const std::string& identifier : identifiers) {
        auto entry = make_entry(grant);  // a fresh compilation for every entry
        if (!entry) return tl::unexpected(entry.error());
        table[identifier].push_back(std::move(*entry));
      }
      return {};
    };
    // A command reached through both an allow and a deny permission gets entries in both tables.
    if (auto added = add_entries(reached.allowed, resolved.allowed); !added) {
      return tl::unexpected(added.error());
    }
    if (auto added = add_entries(reached.denied, resolved.denied); !added) {
      return tl::unexpected(added.error());
    }
  }
  return resolved;
}

}  // namespace lumivex::app
