/*
 * Decides whether a page's command call is tested against the grants, which grant entries admit
 * it, and where it goes. A page is local only when its parsed address shares scheme, host and port
 * with the front-end address. Every public query takes lock_, and the *_locked helpers expect it
 * held, since they read state_ and reuse the single cached Page. check() classifies the page,
 * filters the grants when the call is tested and builds a DispatchTarget; decide_call() turns that
 * target into dispatch errors.
 */
#include "shell/acl/permission_authority.h"

#include <fmt/format.h>

namespace lumivex::shell {
namespace {

// Absent hosts or ports compare equal to each other, so two hostless addresses of one scheme share
// an origin.
bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

// Splits "plugin:<namespace>|<command>[|...]"; the command is empty without "|".
DispatchTarget plugin_target(std::string_view identifier) {
  // Expects the identifier to start with PLUGIN_PREFIX, as check() tests first;
  // "plugin:fs|read_file|x" gives plugin "fs" and command "read_file".
  std::string_view rest = identifier.substr(PLUGIN_PREFIX.size());
  DispatchTarget target;
  target.to_plugin = true;
  std::size_t bar = rest.find('|');
  target.plugin = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    std::string_view command = rest.substr(bar + 1);
    target.command = std::string(command.substr(0, command.find('|')));
  }
  return target;
}

}  // namespace

PermissionAuthority::PermissionAuthority(PermissionState state, Url front_end_address)
    : state_(std::move(state)), front_end_(std::move(front_end_address)) {}

PageKind PermissionAuthority::kind_of(const tl::expected<Url, std::string>& page) const {
  // An address that fails to parse is always remote.
  return page && same_origin(*page, front_end_) ? PageKind::local : PageKind::remote;
}

std::optional<std::vector<std::string>> PermissionAuthority::admissible_origins() const {
  std::lock_guard guard(lock_);
  for (const auto& [identifier, entries] : state_.grants) {
    for (const GrantEntry& entry : entries) {
      // A single remote-context entry under any identifier lets pages of arbitrary origin be
      // admitted, so no list is given.
      if (std::holds_alternative<RemoteContext>(entry.context)) return std::nullopt;
    }
  }
  // The schemes whose origin is their scheme, host and port; a file page's
  // origin is written differently by each engine.
  const std::string& scheme = front_end_.scheme;
  bool tuple_origin =
      scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
  if (!tuple_origin || !front_end_.host) return std::nullopt;
  std::string origin = fmt::format("{}://{}", scheme, *front_end_.host);
  if (front_end_.port) origin += fmt::format(":{}", *front_end_.port);
  return std::vector<std::string>{std::move(origin)};
}

PageKind PermissionAuthority::classify_page(std::string_view page_url) const {
  return kind_of(parse_url(page_url));
}

const PermissionAuthority::Page& PermissionAuthority::page_locked(std::string_view page_url) const {
  // The cache hits only on identical text; the returned reference stays valid only while the lock
  // is held, because the next page replaces it.
  if (last_page_ && last_page_->text == page_url) return *last_page_;
  auto parsed = parse_url(page_url);
  Page page{std::string(page_url), kind_of(parsed), std::nullopt};
  if (parsed) page.href = parsed->href();
  return last_page_.emplace(std::move(page));
}

std::vector<GrantEntry> PermissionAuthority::admitting_entries_locked(
    std::string_view identifier, const Page& page, const Caller& caller) const {
  // A denied identifier is refused whatever its grants say.
  if (state_.denied.contains(identifier)) return {};
  auto grant = state_.grants.find(identifier);
  if (grant == state_.grants.end()) return {};
  std::vector<GrantEntry> admitted;
  for (const GrantEntry& entry : grant->second) {
    bool context_fits = false;
    if (std::holds_alternative<LocalContext>(entry.context)) {
      context_fits = page.kind == PageKind::local;
    } else if (page.kind == PageKind::remote && page.href) {
      context_fits = std::get<RemoteContext>(entry.context).compiled.matches(*page.href);
    }
    if (!context_fits) continue;
    // Matching either the webview label or the window label is enough.
    if (any_matches(entry.webview_labels, caller.webview) ||
        any_matches(entry.window_labels, caller.window)) {
      admitted.push_back(entry);
    }
  }
  return admitted;
}

std::vector<GrantEntry> PermissionAuthority::admitting_entries(std::string_view identifier,
                                                               const Caller& caller) const {
  std::lock_guard guard(lock_);
  return admitting_entries_locked(identifier, page_locked(caller.origin), caller);
}

tl::expected<DispatchTarget, std::string> PermissionAuthority::check(
    std::string_view identifier, const Caller& caller) const {
  bool is_plugin_call = identifier.starts_with(PLUGIN_PREFIX);

  std::vector<GrantEntry> admitted;
  {
    std::lock_guard guard(lock_);
    const Page& page = page_locked(caller.origin);
    // Local calls to the application's own commands skip the grants unless check_own_commands is
    // set; remote pages and plug-in calls are always tested.
    bool tested = page.kind == PageKind::remote || is_plugin_call || state_.check_own_commands;
    if (tested) {
      admitted = admitting_entries_locked(identifier, page, caller);
      if (admitted.empty()) return tl::unexpected(not_allowed_text(identifier));
    }
  }

  DispatchTarget target;
  if (is_plugin_call) {
    target = plugin_target(identifier);
  } else {
    target.command = std::string(identifier);
  }
  target.admitted = std::move(admitted);
  return target;
}

std::string not_allowed_text(std::string_view identifier) {
  return fmt::format("Command {} not allowed by ACL", identifier);
}

std::string plugin_not_found_text(std::string_view ns) {
  return fmt::format("plugin {} not found", ns);
}

std::string command_not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

tl::expected<DispatchTarget, std::string> decide_call(
    const PermissionAuthority& authority, std::string_view identifier, const Caller& caller,
    const std::function<bool(std::string_view)>& plugin_registered) {
  auto target = authority.check(identifier, caller);
  if (!target) return target;
  // Even an admitted or untested application command ends here, since no application handler
  // exists.
  if (!target->to_plugin) return tl::unexpected(command_not_found_text(target->command));
  // An empty callback counts as no plug-in registered.
  if (!plugin_registered || !plugin_registered(target->plugin)) {
    return tl::unexpected(plugin_not_found_text(target->plugin));
  }
  return target;
}

}  // namespace lumivex::shell
