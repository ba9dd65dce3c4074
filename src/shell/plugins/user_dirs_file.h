// The XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs), which names the
// user's own folders (desktop, downloads, music, ...) in lines such as
//   XDG_MUSIC_DIR="$HOME/Music"
// A value is "$HOME" with an optional "/..." after it, or an absolute path,
// in double quotes with "\" escaping the next character; any other line (a
// comment, a relative value, an unclosed quote) names nothing. A later line
// overrides an earlier one for the same key. Pure; callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivex::shell {

// The folder that the file's text names for `key` ("XDG_MUSIC_DIR"), "$HOME"
// replaced by `home` and trailing slashes dropped; nothing when no line
// names one.
std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key,
                                           std::string_view home);

}  // namespace lumivex::shell
