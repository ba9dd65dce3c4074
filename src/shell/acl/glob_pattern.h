// Glob patterns for window and web-view labels.
//
// compile_glob() turns a pattern into its compiled form: "*" matches any run
// of characters (also none), "?" exactly one character, "[...]" one character
// of the class (ranges "a-z"; "[!...]" or "[^...]" negates; a "]" directly
// after the opening bracket is a member), "\" makes the next character
// literal; every other character matches itself, case-sensitively. Labels and
// patterns are UTF-8; a character is one code point. A pattern with an
// unclosed "[" or a trailing "\" is refused. Immutable once compiled:
// matches() may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace lumivex::shell {

class GlobPattern {
 public:
  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;

  struct Token {
    enum class Kind { literal, any_one, any_run, char_class } kind;
    char32_t ch = 0;                                    // literal
    std::vector<std::pair<char32_t, char32_t>> ranges;  // char_class, inclusive
    bool negated = false;                               // char_class
  };

 private:
  friend tl::expected<GlobPattern, std::string> compile_glob(std::string_view pattern);
  std::string text_;
  std::vector<Token> tokens_;
};

tl::expected<GlobPattern, std::string> compile_glob(std::string_view pattern);

}  // namespace lumivex::shell
