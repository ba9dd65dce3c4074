/*
 * Parses absolute addresses into serialized parts by the WHATWG URL steps. parse_url() trims the
 * input, reads the scheme, cuts fragment and query off the end, splits the authority into
 * credentials, host and port, then parses the path; parse_host() picks an IPv6, opaque, IPv4 or
 * domain host and parse_path() resolves dot segments. Each part is percent-encoded with its own
 * byte set, and Url::href() joins the parts again.
 */
#include "shell/acl/url.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"

namespace lumivex::shell {
namespace {

using Failure = tl::unexpected<std::string>;

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return hex_digit_value(c) >= 0; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Percent-encode sets of the standard, as predicates over one byte.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// The control set also takes every byte above 0x7E, so each byte of a UTF-8 character is encoded
// on its own.
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
// Special schemes also encode the apostrophe, so "?a'b" becomes "?a%27b" for http but stays as
// written for a non-special scheme.
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= ']') || c == '|';
}

// Writes each byte of the set as "%" and two upper-case hex digits, a space as "%20", and copies
// every other byte.
template <typename InSet>
void percent_encode(std::string_view text, InSet in_set, std::string& out) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += ch;
    }
  }
}

template <typename InSet>
std::string percent_encoded(std::string_view text, InSet in_set) {
  std::string out;
  percent_encode(text, in_set, out);
  return out;
}

// Malformed escapes such as "%4G" are copied as written, and one pass only is made, so "%2541"
// gives "%41", not "A".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
        is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Checked after percent-decoding, so a domain written with "%25" or "%00" is refused too.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  // A lone "0" stays decimal since both prefixes need two characters; "0x1F" reads as 31 and "017"
  // as octal 15.
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_digit_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping at 256 times the largest 32-bit value keeps the sum from wrapping yet above every
    // limit parse_ipv4 accepts, so an oversized part is still refused.
    if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // saturate: already too big
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The "ends in a number" test that sends a host to the IPv4 parser.
bool ends_in_number(std::string_view host) {
  // One trailing dot is ignored, so "1.2.3.4." tests "4".
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // A last label of digits, or "0x" plus hex digits, commits the host to parse_ipv4, so "foo.09"
  // is refused there rather than kept as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    return last.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  }
  return false;
}

tl::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  // Only one trailing empty part is dropped; an empty part elsewhere, as in "1..2", fails below
  // although parse_ipv4_number reads it as zero.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Failure("IPv4 address with more than four parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number || part.empty()) return Failure("invalid IPv4 address part");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Failure("IPv4 address part out of range");
  }
  // With n parts the last may reach 256 to the power 5 - n: 256 for four parts, 2^32 for one.
  std::uint64_t limit = 1;
  for (std::size_t i = numbers.size(); i < 5; ++i) limit *= 256;
  if (numbers.back() >= limit) return Failure("IPv4 address out of range");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                     (address >> 8) & 0xFF, address & 0xFF);
}

tl::expected<std::string, std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  const Failure invalid("invalid IPv6 address");
  // A leading colon is valid only as "::"; like a middle one it skips one slot, since "::" stands
  // for at least one zero group.
  if (at(i) == ':') {
    if (at(i + 1) != ':') return invalid;
    i += 2;
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8) return invalid;
    // This colon follows the one consumed after a group, so it starts "::", and a second "::" is
    // refused.
    if (at(i) == ':') {
      if (compress) return invalid;
      ++i;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && i < input.size() && is_ascii_hex(at(i))) {
      value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // Embedded IPv4 address in the last two pieces.
      if (length == 0) return invalid;
      // The hex digits just read were the first IPv4 number, so they are reread as decimal; the
      // dotted part needs two free groups, hence at most six before it.
      i -= length;
      if (piece > 6) return invalid;
      int numbers_seen = 0;
      while (i < input.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(i) == '.' && numbers_seen < 4) {
            ++i;
          } else {
            return invalid;
          }
        }
        if (!is_ascii_digit(at(i))) return invalid;
        while (is_ascii_digit(at(i))) {
          int number = at(i) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return invalid;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return invalid;
          ++i;
        }
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      break;
    }
    // A trailing single colon is refused, and any other character ends the parse with failure.
    if (at(i) == ':') {
      ++i;
      if (i >= input.size()) return invalid;
    } else if (i < input.size()) {
      return invalid;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the groups after "::" to the end: "1::2" writes 1 at index 0 and 2 at index 2, and the
    // 2 is swapped to index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }

  // Serialize: lower-case hex, the first longest run of two or more zero
  // pieces written as "::".
  std::optional<std::size_t> run_start;
  // Starting at 1 compresses only runs of two or more zeros; the strict ">" keeps the first of
  // equal runs.
  std::size_t run_length = 1;
  for (std::size_t k = 0; k < 8;) {
    if (pieces[k] != 0) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - k > run_length) {
      run_start = k;
      run_length = end - k;
    }
    k = end;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t k = 0; k < 8; ++k) {
    if (ignore_zero && pieces[k] == 0) continue;
    ignore_zero = false;
    if (run_start && *run_start == k) {
      // At index 0 no group has written its colon yet, so both are needed: [1,0,0,0,0,0,0,1] gives
      // "[1::1]".
      out += k == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    out += fmt::format("{:x}", pieces[k]);
    if (k != 7) out += ':';
  }
  out += ']';
  return out;
}

tl::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
  // Brackets mean IPv6 for every scheme, and the result keeps them.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return Failure("unclosed IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Opaque host: forbidden bytes refused, controls and non-ASCII bytes encoded, "%" kept
  // undecoded.
  if (!special) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
        return Failure("forbidden host code point");
      }
    }
    return percent_encoded(input, in_c0_control_set);
  }
  if (input.empty()) return Failure("empty host");
  std::string domain = percent_decode(input);
  for (char c : domain) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return Failure("internationalised domain names are not supported");
    if (is_forbidden_domain_code_point(u)) return Failure("forbidden domain code point");
  }
  domain = lower(domain);
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || segment == "%2e" || segment == "%2E";
}

// Lower-casing first lets ".%2E" and "%2E%2e" count as "..".
bool is_double_dot(std::string_view segment) {
  std::string s = lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Hierarchical path: segments split at "/" (and "\" for special schemes),
// encoded, with "." and ".." resolved.
std::string parse_path(std::string_view input, bool special) {
  std::vector<std::string> segments;
  // After one leading slash is dropped every slash (and backslash when special) separates, so
  // "/a//b" keeps its empty segment.
  if (!input.empty() && (input.front() == '/' || (special && input.front() == '\\'))) {
    input.remove_prefix(1);
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    bool end = i == input.size();
    if (!end && input[i] != '/' && !(special && input[i] == '\\')) continue;
    std::string_view segment = input.substr(start, i - start);
    // When last, ".." and "." leave an empty segment so the path ends in "/": "/a/b/.." and
    // "/a/b/." give "/a/" and "/a/b/".
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (end) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (end) segments.emplace_back();
    } else {
      segments.push_back(percent_encoded(segment, in_path_set));
    }
    start = i + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

// file and non-special schemes have no default, so their ports are never dropped.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += fmt::format(":{}", *port);
  } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

tl::expected<Url, std::string> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines inside go too.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string cleaned;
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  std::string_view input = cleaned;

  Url url;
  std::size_t colon = input.find(':');
  // The scheme is everything before the first colon, so "c:\x" parses with scheme "c" and an
  // opaque path.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(input[0])) {
    return Failure("missing scheme");
  }
  for (std::size_t i = 1; i < colon; ++i) {
    char c = input[i];
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return Failure("invalid scheme");
    }
  }
  url.scheme = lower(input.substr(0, colon));
  input.remove_prefix(colon + 1);
  const bool special = is_special_scheme(url.scheme);
  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

  // Fragment and query come off the end first.
  if (std::size_t hash = input.find('#'); hash != std::string_view::npos) {
    url.fragment = percent_encoded(input.substr(hash + 1), in_fragment_set);
    input = input.substr(0, hash);
  }
  std::optional<std::string_view> raw_query;
  if (std::size_t question = input.find('?'); question != std::string_view::npos) {
    raw_query = input.substr(question + 1);
    input = input.substr(0, question);
  }

  bool has_authority = false;
  if (special && url.scheme != "file") {
    while (!input.empty() && is_slash(input.front())) input.remove_prefix(1);
    has_authority = true;
  } else if (input.size() >= 2 && is_slash(input[0]) && is_slash(input[1])) {
    input.remove_prefix(2);
    has_authority = true;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < input.size() && !is_slash(input[end])) ++end;
    std::string_view authority = input.substr(0, end);
    input.remove_prefix(end);

    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      if (url.scheme == "file") return Failure("credentials in a file URL");
      std::string_view userinfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      std::size_t split_at = userinfo.find(':');
      url.username = percent_encoded(userinfo.substr(0, split_at), in_userinfo_set);
      if (split_at != std::string_view::npos) {
        url.password = percent_encoded(userinfo.substr(split_at + 1), in_userinfo_set);
      }
      if (authority.empty()) return Failure("credentials without a host");
    }

    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    bool in_brackets = false;
    // Colons inside brackets belong to an IPv6 host and never start the port.
    for (std::size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[') in_brackets = true;
      if (authority[i] == ']') in_brackets = false;
      if (authority[i] == ':' && !in_brackets) {
        host_text = authority.substr(0, i);
        port_text = authority.substr(i + 1);
        break;
      }
    }

    if (url.scheme == "file") {
      if (port_text) return Failure("port in a file URL");
      if (host_text.empty()) {
        url.host = "";
      } else {
        auto host = parse_host(host_text, true);
        if (!host) return tl::unexpected(host.error());
        url.host = *host == "localhost" ? "" : *host;
      }
    } else {
      if (special && host_text.empty()) return Failure("empty host");
      if (host_text.empty() && (port_text || !url.username.empty() || !url.password.empty())) {
        return Failure("empty host");
      }
      auto host = parse_host(host_text, special);
      if (!host) return tl::unexpected(host.error());
      url.host = std::move(*host);
    }

    if (port_text && !port_text->empty()) {
      std::uint32_t port = 0;
      for (char c : *port_text) {
        if (!is_ascii_digit(c)) return Failure("invalid port");
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return Failure("port out of range");
      }
      // Compared by value, so ":80" and ":080" on http both leave the port empty.
      if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
    }
  } else if (url.scheme == "file") {
    url.host = "";
  }

  if (special) {
    url.path = parse_path(input, true);
    if (url.path.empty()) url.path = "/";
  } else if (has_authority || (!input.empty() && input.front() == '/')) {
    url.path = input.empty() ? std::string() : parse_path(input, false);
  } else {
    url.path = percent_encoded(input, in_c0_control_set);  // opaque path
  }

  if (raw_query) {
    url.query = special ? percent_encoded(*raw_query, in_special_query_set)
                        : percent_encoded(*raw_query, in_query_set);
  }
  return url;
}

}  // namespace lumivex::shell
