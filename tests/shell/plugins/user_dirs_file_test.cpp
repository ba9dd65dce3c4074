/*
 * Checks user_dirs_entry, which scans user-dirs.dirs text for one key. It returns the absolute
 * folder that key names, with a leading $HOME replaced by the given home, or nullopt when no line
 * names one.
 */
#include "shell/plugins/user_dirs_file.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// What a file with this one line names for XDG_MUSIC_DIR, home /home/ana.
TEST(UserDirsFile, LinesAcceptedAndRefused) {
  // Lines that are accepted may have a $HOME with or without a trailing slash, spaces around the
  // key and the "=", and backslash escapes for quotes and backslashes. A comment after the closing
  // quote, a trailing CR and non-ASCII bytes are also fine. Lines that are refused include a
  // commented line, a relative value, a "$HOME" not followed by a slash or the end, and ${HOME}.
  // An unquoted or unclosed value is refused, including one whose closing quote is escaped by a
  // backslash. So are a key that differs by suffix or case, a missing "=", and an empty line.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"(XDG_MUSIC_DIR="$HOME/Music")", "/home/ana/Music"},
      {R"(XDG_MUSIC_DIR="$HOME/Music/")", "/home/ana/Music"},
      {R"(XDG_MUSIC_DIR="$HOME")", "/home/ana"},
      {R"(XDG_MUSIC_DIR="$HOME/")", "/home/ana"},
      {R"(XDG_MUSIC_DIR="/srv/music")", "/srv/music"},
      {R"(XDG_MUSIC_DIR="/")", "/"},
      {R"(  XDG_MUSIC_DIR = "$HOME/Music" )", "/home/ana/Music"},
      {"\tXDG_MUSIC_DIR=\"$HOME/M\xc3\xbasica\"", "/home/ana/M\xc3\xbasica"},
      {R"(XDG_MUSIC_DIR="$HOME/My \"Music\"")", "/home/ana/My \"Music\""},
      {R"(XDG_MUSIC_DIR="$HOME/back\\slash")", "/home/ana/back\\slash"},
      {R"(XDG_MUSIC_DIR="$HOME/Music" # comment)", "/home/ana/Music"},
      {R"(XDG_MUSIC_DIR="$HOME/Music")"
       "\r",
       "/home/ana/Music"},
      // Lines that name nothing.
      {R"(# XDG_MUSIC_DIR="$HOME/Music")", std::nullopt},
      {R"(XDG_MUSIC_DIR="Music")", std::nullopt},          // relative
      {R"(XDG_MUSIC_DIR="$HOMEMusic")", std::nullopt},     // not $HOME/...
      {R"(XDG_MUSIC_DIR="${HOME}/Music")", std::nullopt},  // not the file's syntax
      {R"(XDG_MUSIC_DIR=$HOME/Music)", std::nullopt},      // unquoted
      {R"(XDG_MUSIC_DIR="$HOME/Music)", std::nullopt},     // unclosed
      {R"(XDG_MUSIC_DIR="$HOME/Music\)", std::nullopt},
      {R"(XDG_MUSIC_DIRS="$HOME/Music")", std::nullopt},
      {R"(xdg_music_dir="$HOME/Music")", std::nullopt},
      {R"(XDG_VIDEOS_DIR="$HOME/Videos")", std::nullopt},
      {R"(XDG_MUSIC_DIR "$HOME/Music")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(user_dirs_entry(line, "XDG_MUSIC_DIR", "/home/ana"), expected) << line;
  }
}

TEST(UserDirsFile, AWholeFileWithTheLaterLineWinning) {
  // When a key appears twice, the later line's value wins. A key whose only line names a relative
  // folder gives nullopt, the same as a key that does not appear.
  const std::string file =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
      "XDG_MUSIC_DIR=\"/srv/music\"\n"
      "XDG_PICTURES_DIR=\"relative\"\n";
  EXPECT_EQ(user_dirs_entry(file, "XDG_DESKTOP_DIR", "/home/ana"), "/home/ana/Desktop");
  EXPECT_EQ(user_dirs_entry(file, "XDG_DOWNLOAD_DIR", "/home/ana"), "/home/ana/Downloads");
  EXPECT_EQ(user_dirs_entry(file, "XDG_MUSIC_DIR", "/home/ana"), "/srv/music");
  EXPECT_EQ(user_dirs_entry(file, "XDG_PICTURES_DIR", "/home/ana"), std::nullopt);
  EXPECT_EQ(user_dirs_entry(file, "XDG_VIDEOS_DIR", "/home/ana"), std::nullopt);
  // A home with a trailing slash, and the root as home.
  EXPECT_EQ(user_dirs_entry(file, "XDG_DESKTOP_DIR", "/home/ana/"), "/home/ana/Desktop");
  EXPECT_EQ(user_dirs_entry(file, "XDG_DESKTOP_DIR", "/"), "/Desktop");
}

}  // namespace
}  // namespace lumivex::shell
