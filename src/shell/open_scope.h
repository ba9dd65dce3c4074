// The shell plug-in's open scope: a regular expression (PCRE2, UTF and
// Unicode-property mode) that an address must match before it is opened.
//
// Compiled once; matches() is thread-safe (each call has its own match data).
// A subject that is not valid UTF-8 never matches, and neither does one that
// holds a C0 control character, DEL, or U+2028/U+2029: openers read their
// argument line by line, so such an address could open something else than
// what the pattern admitted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::shell {

inline constexpr std::string_view DEFAULT_OPEN_PATTERN =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

class OpenScope {
 public:
  // The error is PCRE2's message with the offset.
  static tl::expected<OpenScope, std::string> compile(std::string_view pattern);

  bool matches(std::string_view address) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Code;
  OpenScope(std::string pattern, std::shared_ptr<const Code> code)
      : pattern_(std::move(pattern)), code_(std::move(code)) {}

  std::string pattern_;
  std::shared_ptr<const Code> code_;
};

}  // namespace lumivex::shell
