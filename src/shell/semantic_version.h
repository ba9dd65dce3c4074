// Semantic versions (Semantic Versioning 2.0.0): "MAJOR.MINOR.PATCH", then an
// optional "-" pre-release and an optional "+" build metadata, nothing after.
// Numeric parts have no leading zeros; identifiers are non-empty runs of
// [0-9A-Za-z-], and numeric pre-release identifiers have no leading zeros.
// Pure functions: callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace lumivex::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;     // identifiers, in order
  std::vector<std::string> build_metadata;  // identifiers, in order

  // "1.2.4", "1.0.0-rc.1+build.5".
  std::string text() const;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// The error names what was wrong.
tl::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace lumivex::shell
