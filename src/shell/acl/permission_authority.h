// The permission authority: decides, for every command call of a page, whether
// the call is tested against the grants, which grant entries admit it, and
// where an admitted (or untested) call goes.
//
// The calling page is local when its address has the same scheme, host and
// port as the front-end address, whatever its path, query and fragment. This
// shell serves no built-in assets through a scheme of its own and registers no
// custom protocol, so no other address is local; it has no channel-fetch
// command, so every call is classified the same way.
//
// PermissionAuthority is thread-safe: each decision holds its lock while it
// reads the grants, the denied map and the flag. The shell's bridge calls
// check() (or decide_call()) from whichever thread receives a page's call.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "shell/acl/caller.h"
#include "shell/acl/command_grant.h"
#include "shell/acl/permission.h"
#include "shell/acl/url.h"

namespace lumivex::shell {

// Everything the authority holds, as the application context hands it over.
struct PermissionState {
  PermissionManifests manifests;  // the catalogue; not read when a call is tested
  CommandGrants grants;
  CommandGrants denied;  // same shape as the grants
  ScopeStores scopes;
  bool check_own_commands = false;  // also test local calls without "plugin:"
};

struct DispatchTarget {              // where an admitted (or untested) call goes
  bool to_plugin = false;            // true: plugin namespace + command; false: app command handler
  std::string plugin;                // namespace between "plugin:" and the first "|"
  std::string command;               // plugin: text after "|" up to next "|" or end; app: whole id
  std::vector<GrantEntry> admitted;  // entries that admitted it (empty when untested)
};

enum class PageKind { local, remote };

class PermissionAuthority {
 public:
  PermissionAuthority(PermissionState state, Url front_end_address);
  PermissionAuthority(const PermissionAuthority&) = delete;
  PermissionAuthority& operator=(const PermissionAuthority&) = delete;

  // Local or remote, by the front-end address.
  PageKind classify_page(std::string_view page_url) const;

  // The entries that admit the call (empty: nothing admits it).
  std::vector<GrantEntry> admitting_entries(std::string_view identifier,
                                            const Caller& caller) const;

  // Refused -> "Command {} not allowed by ACL" (the identifier as sent);
  // otherwise where the call goes.
  tl::expected<DispatchTarget, std::string> check(std::string_view identifier,
                                                  const Caller& caller) const;

  const Url& front_end_address() const { return front_end_; }

  // The origins ("scheme://host[:port]", as a document reads its own) of the
  // pages that may ever be admitted: the front-end address's. None (any
  // origin may be) when a grant admits remote pages by address, or when the
  // front-end address has no such origin. A frame of any other origin can
  // be refused without asking.
  std::optional<std::vector<std::string>> admissible_origins() const;

 private:
  // A calling page's address as the decisions read it.
  struct Page {
    std::string text;  // as the engine gave it
    PageKind kind = PageKind::remote;
    std::optional<std::string> href;  // serialized, when it parses
  };

  PageKind kind_of(const tl::expected<Url, std::string>& page) const;
  // The page of `page_url`. The last one is kept, since the calls of a page
  // come one after another and each would parse the same address (lock held).
  const Page& page_locked(std::string_view page_url) const;
  std::vector<GrantEntry> admitting_entries_locked(std::string_view identifier, const Page& page,
                                                   const Caller& caller) const;

  mutable std::mutex lock_;
  PermissionState state_;
  Url front_end_;
  mutable std::optional<Page> last_page_;
};

std::string not_allowed_text(std::string_view identifier);     // "Command {} not allowed by ACL"
std::string plugin_not_found_text(std::string_view ns);        // "plugin {} not found"
std::string command_not_found_text(std::string_view command);  // "Command {} not found"

// check(), then the dispatch errors: "plugin {} not found" when no plug-in is
// registered under the namespace, "Command {} not found" (the whole
// identifier) for a call to the application's own handler, which handles no
// command. A registered plug-in answers "Command {} not found" itself for a
// command it does not handle.
tl::expected<DispatchTarget, std::string> decide_call(
    const PermissionAuthority& authority, std::string_view identifier, const Caller& caller,
    const std::function<bool(std::string_view)>& plugin_registered);

}  // namespace lumivex::shell
