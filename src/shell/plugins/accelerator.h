// Keyboard accelerators of page-built menu items, in the grammar pages write
// them: modifier names and one key joined by "+", e.g. "CmdOrCtrl+Shift+S".
// Modifiers (any letter case): CmdOrCtrl, CommandOrControl, Cmd, Command,
// Ctrl, Control (all Control on this platform), Alt, Option, Shift, Super,
// Meta. The key comes last: a letter, a digit, F1 to F24, a named key (Space,
// Tab, Enter, Escape, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
// Up, Down, Left, Right, Plus, ...) or one punctuation character.
// Pure; callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace lumivex::shell {

struct Accelerator {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  // The key's X keysym name ("s", "F5", "Page_Up", "comma").
  std::string keysym;

  bool operator==(const Accelerator&) const = default;
};

// The accelerator that `text` names, or why it names none
// ("accelerator `Ctrl+` has no key").
tl::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace lumivex::shell
