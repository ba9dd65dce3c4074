// Absolute URL parsing by the WHATWG URL rules, for the addresses the shell
// compares: the front-end address and the addresses of calling pages.
//
// parse_url() takes an absolute address (no base URL) and gives its parts in
// their serialized forms: scheme and host lower-cased, a port equal to the
// scheme's default dropped, dot segments of hierarchical paths resolved, and
// the characters the standard encodes percent-encoded. Hosts are ASCII
// domains, IPv4 and [IPv6] addresses and, for non-special schemes, opaque
// hosts; a domain with non-ASCII characters (which would need IDNA mapping)
// is refused. Pure functions: callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::shell {

struct Url {
  std::string scheme;  // lower-case, without the ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;      // absent when the URL has no authority
  std::optional<std::uint16_t> port;    // absent when not given or the scheme's default
  std::string path;                     // "/a/b" for hierarchical paths, else the opaque path
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // The serialized URL ("href").
  std::string href() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// True for ftp, file, http, https, ws and wss.
bool is_special_scheme(std::string_view scheme);

// The default port of a special scheme (ftp 21, http/ws 80, https/wss 443).
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses an absolute URL; the error names what was wrong.
tl::expected<Url, std::string> parse_url(std::string_view input);

}  // namespace lumivex::shell
