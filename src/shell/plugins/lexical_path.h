// Lexical operations on POSIX paths, as the path plug-in offers them to pages:
// they look at the text only and never ask the file system. The rules follow
// what a web page's author knows from Node's `path` module (POSIX flavour):
// "/" is the only separator, trailing slashes of a path are ignored when its
// last component is taken, and normalising keeps one trailing slash.
// Pure; callable from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivex::shell {

// The last component, trailing slashes ignored ("/a/b/" -> "b"; "/" and ""
// -> ""). `suffix` is cut off when the component ends with it and is longer
// than it ("x.txt" with ".txt" -> "x"; ".txt" with ".txt" stays ".txt").
std::string path_basename(std::string_view path, std::string_view suffix = {});

// Everything before the last component, without the slashes between them
// ("/a/b/" -> "/a", "a" -> ".", "/a" -> "/", "" -> ".").
std::string path_dirname(std::string_view path);

// The text after the last dot of the last component, without the dot, when
// that dot is neither the component's first character nor its last
// ("a.tar.gz" -> "gz"); nothing for ".bashrc", "a.", ".", ".." and "a".
std::optional<std::string> path_extension(std::string_view path);

// Begins with "/".
bool path_is_absolute(std::string_view path);

// "." and empty components dropped, ".." taken back against the component
// before it (above "/" it is dropped; at the start of a relative path it is
// kept), repeated slashes folded, one trailing slash kept; "" gives ".".
std::string path_normalize(std::string_view path);

// The non-empty parts joined by "/" and normalised; no parts gives ".".
std::string path_join(std::span<const std::string> parts);

// The absolute normalised path of the parts read from right to left until
// one is absolute, the rest resolved against `current_folder` (absolute);
// no trailing slash except for "/" itself.
std::string path_resolve(std::span<const std::string> parts, std::string_view current_folder);

}  // namespace lumivex::shell
