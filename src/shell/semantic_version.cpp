/*
 * Parses and prints semantic versions. parse_semantic_version first cuts the build metadata off at
 * the first "+", then the pre-release at the first "-" in what is left, then splits the core at
 * its first two dots. The three numbers go through parse_number and both tails through
 * parse_identifiers, with the leading-zero rule only for the pre-release. Parsing stops at the
 * first bad part, and the error names it. SemanticVersion::text writes the fields back in the same
 * layout.
 */
#include "shell/semantic_version.h"

#include <limits>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace lumivex::shell {
namespace {

using Failure = tl::unexpected<std::string>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A numeric part: digits, no leading zero, fits 64 bits.
tl::expected<std::uint64_t, std::string> parse_number(std::string_view text,
                                                      std::string_view what) {
  // Empty text, as in "1..2", fails here, and so does any non-digit, a sign included.
  if (text.empty() || !all_digits(text)) {
    return Failure(fmt::format("{} is not a number", what));
  }
  // A lone "0" is allowed; "01" is not.
  if (text.size() > 1 && text[0] == '0') {
    return Failure(fmt::format("{} has a leading zero", what));
  }
  std::uint64_t value = 0;
  for (char c : text) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // value*10+digit fits only if value <= (max-digit)/10 in integer division. With max
    // 18446744073709551615 and value 1844674407370955161, a digit of 5 fits exactly, and a digit
    // of 6 fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return Failure(fmt::format("{} is too large", what));
    }
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
tl::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                      bool numeric_rule,
                                                                      std::string_view what) {
  std::vector<std::string> identifiers;
  for (;;) {
    // npos makes substr take the rest, so the last identifier needs no dot after it; a trailing or
    // doubled dot gives an empty identifier, which fails.
    std::size_t dot = text.find('.');
    std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) return Failure(fmt::format("empty {} identifier", what));
    for (char c : identifier) {
      if (!is_identifier_char(c)) {
        return Failure(fmt::format("invalid character in {} identifier", what));
      }
    }
    // Only all-digit identifiers count as numeric, so "0a" passes. "01" fails in a pre-release but
    // is accepted in build metadata.
    if (numeric_rule && identifier.size() > 1 && identifier[0] == '0' && all_digits(identifier)) {
      return Failure(fmt::format("numeric {} identifier has a leading zero", what));
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

std::string joined(const std::vector<std::string>& identifiers) {
  return fmt::format("{}", fmt::join(identifiers, "."));
}

}  // namespace

std::string SemanticVersion::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  // Empty lists print nothing, so a version that parsed prints back exactly as it was given.
  if (!pre_release.empty()) out += "-" + joined(pre_release);
  if (!build_metadata.empty()) out += "+" + joined(build_metadata);
  return out;
}

tl::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  std::optional<std::string_view> pre_release;
  std::optional<std::string_view> build;
  // "+" is cut first, so a "-" inside the build metadata, as in "1.0.0+a-b", stays there instead
  // of starting a pre-release.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
  }
  // The first "-" starts the pre-release, and later hyphens belong to its identifiers:
  // "1.0.0-rc-1" has the one identifier "rc-1".
  if (std::size_t minus = core.find('-'); minus != std::string_view::npos) {
    pre_release = core.substr(minus + 1);
    core = core.substr(0, minus);
  }

  std::size_t first = core.find('.');
  std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  // second is also npos when first is, which covers "1" as well as "1.2".
  if (second == std::string_view::npos) {
    return Failure("expected three dot-separated numbers");
  }
  auto major = parse_number(core.substr(0, first), "major version");
  if (!major) return tl::unexpected(major.error());
  auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor version");
  if (!minor) return tl::unexpected(minor.error());
  auto patch = parse_number(core.substr(second + 1), "patch version");
  if (!patch) return tl::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  // A tail that is present but empty, as in "1.0.0-" or "1.0.0+", reaches parse_identifiers and
  // fails as an empty identifier.
  if (pre_release) {
    auto identifiers = parse_identifiers(*pre_release, true, "pre-release");
    if (!identifiers) return tl::unexpected(identifiers.error());
    version.pre_release = std::move(*identifiers);
  }
  if (build) {
    auto identifiers = parse_identifiers(*build, false, "build metadata");
    if (!identifiers) return tl::unexpected(identifiers.error());
    version.build_metadata = std::move(*identifiers);
  }
  return version;
}

}  // namespace lumivex::shell
