/*
 * Pins down the purely textual path helpers through tables of input and expected string: basename
 * with an optional suffix, dirname, extension, absoluteness, normalization, join and resolve. The
 * cases act as the rules for trailing and repeated slashes, empty input, dot segments and a
 * leading '..' that cannot be climbed past. Join gives the normalized concatenation of its parts.
 * Resolve instead restarts at the last absolute part, or starts from the given current folder when
 * no part is absolute.
 */
#include "shell/plugins/lexical_path.h"

#include <vector>

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(LexicalPath, Basename) {
  struct Case {
    std::string path, suffix, expected;
  };
  // Trailing slashes are ignored before the last name is taken. A suffix is cut only when it ends
  // that name and leaves something before it, so '/p/.txt' keeps '.txt' and the suffix 'txt'
  // leaves 'x.'. Non-ASCII bytes pass through unchanged.
  const Case cases[] = {
      {"/a/b", "", "b"},
      {"/a/b/", "", "b"},
      {"/a/b//", "", "b"},
      {"a", "", "a"},
      {"/", "", ""},
      {"//", "", ""},
      {"", "", ""},
      {".", "", "."},
      {"/a/..", "", ".."},
      {"/a/.bashrc", "", ".bashrc"},
      {"/p/x.txt", ".txt", "x"},
      {"/p/x.txt/", ".txt", "x"},
      {"/p/x.txt", "txt", "x."},
      {"/p/x.txt", ".png", "x.txt"},
      {"/p/.txt", ".txt", ".txt"},  // never the whole name
      {"/p/x.tar.gz", ".gz", "x.tar"},
      {"/p/x.tar.gz", ".tar", "x.tar.gz"},  // only at the end
      {"/p/caf\xc3\xa9.txt", ".txt", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_basename(c.path, c.suffix), c.expected) << c.path << " " << c.suffix;
  }
}

TEST(LexicalPath, Dirname) {
  // Repeated slashes count as one, the parent of '/' is '/', and a path without a slash has '.' as
  // its dirname. Dot segments are not resolved, so 'a/b/..' gives 'a/b'.
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a//b", "/a"},  {"/a/b/c", "/a/b"}, {"/a", "/"},
      {"/", "/"},     {"//a", "/"},    {"a", "."},       {"a/", "."},        {"", "."},
      {"a/b", "a"},   {"./a", "."},    {"a/./b", "a/."}, {"../a", ".."},     {"a/b/..", "a/b"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_dirname(path), expected) << path;
}

TEST(LexicalPath, ExtensionWithoutItsDot) {
  // The extension follows the last dot of the final name, after trailing slashes are dropped. A
  // name whose only dot is at its start, or that ends in a dot, has none. '..x' gives 'x' because
  // its last dot is not the leading one, and letter case is kept.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.txt", "txt"},
      {"/p/a.tar.gz", "gz"},
      {"/p/a.txt/", "txt"},
      {"/p.d/a", std::nullopt},  // a dot in a folder name is not the file's
      {"a", std::nullopt},
      {".bashrc", std::nullopt},
      {"/p/.bashrc", std::nullopt},
      {"a.", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"..x", "x"},
      {".a.b", "b"},
      {"photo.JPG", "JPG"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_extension(path), expected) << path;
}

TEST(LexicalPath, IsAbsolute) {
  // Only a leading '/' makes a path absolute; '~' is not expanded.
  EXPECT_TRUE(path_is_absolute("/"));
  EXPECT_TRUE(path_is_absolute("/a/.."));
  EXPECT_FALSE(path_is_absolute(""));
  EXPECT_FALSE(path_is_absolute("a/b"));
  EXPECT_FALSE(path_is_absolute("./a"));
  EXPECT_FALSE(path_is_absolute("~/a"));
}

TEST(LexicalPath, Normalize) {
  // Empty input becomes '.' and repeated slashes collapse. '..' cancels the segment before it; in
  // an absolute path it stops at the root, and in a relative path with nothing left to cancel it
  // is kept. One trailing slash survives when the input had any, so 'a/../' gives './'.
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"//", "/"},
      {"///a//b", "/a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/a/b/", "/a/b/"},  // one trailing slash kept
      {"/a/b//", "/a/b/"},
      {"a/..", "."},
      {"a/../", "./"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"..", ".."},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"a/b/../../..", ".."},
      {"./a/./", "a/"},
      {"a/.../b", "a/.../b"},  // only "." and ".." are special
      {"/a/..b/c", "/a/..b/c"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(path_normalize(path), expected) << path;
}

TEST(LexicalPath, Join) {
  // No parts, or only empty ones, give '.'. A later absolute part is appended rather than starting
  // over, which is the opposite of path_resolve.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "."},
      {{""}, "."},
      {{"a", "b"}, "a/b"},
      {{"/a", "b", "../c"}, "/a/c"},
      {{"/a/", "/b/"}, "/a/b/"},  // a later absolute part does not restart
      {{"a", "", "b"}, "a/b"},
      {{"", "/a"}, "/a"},
      {{"a", ".."}, "."},
      {{"a", "../.."}, ".."},
  };
  for (const auto& [parts, expected] : cases) {
    EXPECT_EQ(path_join(parts), expected) << ::testing::PrintToString(parts);
  }
}

TEST(LexicalPath, ResolveAgainstTheCurrentFolder) {
  // Resolution starts from the last absolute part, or from '/work/dir' when there is none, and
  // then normalizes. Unlike path_normalize, it drops the trailing slash; '..' beyond the root
  // stays at '/'.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "/work/dir"},
      {{""}, "/work/dir"},
      {{"a"}, "/work/dir/a"},
      {{"a/", "b/"}, "/work/dir/a/b"},  // no trailing slash
      {{".."}, "/work"},
      {{"../../../.."}, "/"},
      {{"/x", "y"}, "/x/y"},
      {{"a", "/x", "y"}, "/x/y"},  // the last absolute part starts it
      {{"/x", "/y", "z"}, "/y/z"},
      {{"/x", ""}, "/x"},
      {{"/"}, "/"},
      {{"/x/./y//"}, "/x/y"},
  };
  for (const auto& [parts, expected] : cases) {
    EXPECT_EQ(path_resolve(parts, "/work/dir"), expected) << ::testing::PrintToString(parts);
  }
  // Starting from the root itself, '..' still yields '/'.
  std::vector<std::string> up = {".."};
  EXPECT_EQ(path_resolve(up, "/"), "/");
}

}  // namespace
}  // namespace lumivex::shell
