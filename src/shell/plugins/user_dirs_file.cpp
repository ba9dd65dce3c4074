/*
 * Finds the folder that the user-dirs file names for one key. user_dirs_entry splits the text at
 * newlines and hands each line to line_entry, which reads `KEY = "value"` with blanks allowed
 * around the key and the "=", expands a leading $HOME, unescapes backslashes and trims trailing
 * slashes; the last line that parses wins.
 */
#include "shell/plugins/user_dirs_file.h"

namespace lumivex::shell {
namespace {

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Consumes `prefix` from the front of `text` on a match, and leaves `text` as it was otherwise.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The folder that one line names for `key`, if it names one.
std::optional<std::string> line_entry(std::string_view line, std::string_view key,
                                      std::string_view home) {
  skip_blanks(line);
  if (!take(line, key)) return std::nullopt;
  skip_blanks(line);
  // The key must be followed by blanks and "=", so a longer key that starts with this one is not
  // taken for it.
  if (!take(line, "=")) return std::nullopt;
  skip_blanks(line);
  if (!take(line, "\"")) return std::nullopt;
  std::string folder;
  if (take(line, "$HOME")) {
    // "$HOME" must be followed by a slash or the closing quote, so "$HOMEX/a" names nothing.
    if (!line.starts_with('/') && !line.starts_with('"')) return std::nullopt;
    folder = home;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  // Copies up to the closing quote, and a backslash copies the character after it as it is;
  // anything after the closing quote is ignored.
  for (;;) {
    if (line.empty()) return std::nullopt;  // no closing quote
    char c = line.front();
    line.remove_prefix(1);
    if (c == '"') break;
    if (c == '\\') {
      if (line.empty()) return std::nullopt;
      c = line.front();
      line.remove_prefix(1);
    }
    folder += c;
  }
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // A value made only of slashes, such as "/", or "$HOME" with a home of "/", comes out as the
  // root rather than empty.
  if (folder.empty()) return std::string("/");
  return folder;
}

}  // namespace

std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key,
                                           std::string_view home) {
  std::optional<std::string> found;
  while (!file_text.empty()) {
    std::size_t end = file_text.find('\n');
    std::string_view line = file_text.substr(0, end);
    // The last line may have no newline; npos then consumes the rest of the text.
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
    if (auto folder = line_entry(line, key, home)) found = std::move(folder);
  }
  return found;
}

}  // namespace lumivex::shell
