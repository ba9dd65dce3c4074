/*
 * Implements the lexical path operations on string views without touching the file system.
 * Basename, dirname and extension share the trailing-slash trim and the last-component split,
 * while join and resolve build one string and pass it through path_normalize.
 */
#include "shell/plugins/lexical_path.h"

#include <vector>

namespace lumivex::shell {
namespace {

// The path without its trailing slashes ("/" becomes "").
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The text after the last slash once trailing slashes are cut, or the whole trimmed text when no
// slash is left; for example, "a/b//" gives "b".
std::string_view last_component(std::string_view path) {
  std::string_view trimmed = without_trailing_slashes(path);
  std::size_t slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

std::string path_basename(std::string_view path, std::string_view suffix) {
  std::string_view name = last_component(path);
  // The strict size test keeps a name that equals the suffix, so ".txt" with ".txt" is not
  // emptied.
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string path_dirname(std::string_view path) {
  bool absolute = path_is_absolute(path);
  std::string_view trimmed = without_trailing_slashes(path);
  std::size_t slash = trimmed.rfind('/');
  // With no slash left, a single relative name or "" gives ".". "/" trims to "" but still gives
  // "/" because absoluteness was read before trimming.
  if (slash == std::string_view::npos) return absolute ? "/" : ".";
  // Trimming again folds repeated slashes before the last component, so "/a//b" gives "/a". An
  // empty parent means the component sat directly under the root.
  std::string_view parent = without_trailing_slashes(trimmed.substr(0, slash));
  if (parent.empty()) return "/";
  return std::string(parent);
}

std::optional<std::string> path_extension(std::string_view path) {
  std::string_view name = last_component(path);
  std::size_t dot = name.rfind('.');
  // A dot at 0 excludes dotfiles such as ".bashrc", and a dot at the end excludes "a."; ".." also
  // fails the last test, since its last dot is its last character.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string path_normalize(std::string_view path) {
  bool absolute = path_is_absolute(path);
  bool trailing_slash = !path.empty() && path.back() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The <= runs one more pass after the last slash so that the final component is read; start then
  // passes the end and stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the last kept name but never a kept "..", so "../../a" keeps both. On an
      // absolute path, a ".." with nothing to cancel is dropped.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // When everything cancels, as in "a/..", the result is ".", or "./" if the input ended in a
  // slash.
  if (out.empty()) return trailing_slash ? "./" : ".";
  if (trailing_slash && out != "/") out += '/';
  return out;
}

std::string path_join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return path_normalize(joined);
}

std::string path_resolve(std::span<const std::string> parts, std::string_view current_folder) {
  std::string resolved;
  bool absolute = false;
  // Walking from the right and stopping at the first absolute part discards everything to its
  // left; for example, {"a", "/b", "c"} gives "/b/c".
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = path_is_absolute(*it);
  }
  if (!absolute) {
    resolved = resolved.empty() ? std::string(current_folder)
                                : std::string(current_folder) + "/" + resolved;
  }
  std::string normal = path_normalize(resolved);
  // Unlike normalize, resolve drops the kept trailing slash, except for the root itself.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace lumivex::shell
