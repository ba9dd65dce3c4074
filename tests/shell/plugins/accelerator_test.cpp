/*
 * Checks parse_accelerator, which turns text such as "Ctrl+Shift+S" into modifier flags and a
 * keysym name, or into an error that quotes the text and the part at fault. Cmd and Command count
 * as control, Option as alt, and Meta as super. Modifiers may come in any order, but the key must
 * come last. Key names map to keysyms, as PageDown to Page_Down or "," to comma.
 */
#include "shell/plugins/accelerator.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

// "C", "A", "S", "W" for the modifiers held, then ":" and the keysym.
std::string shown(const tl::expected<Accelerator, std::string>& parsed) {
  // An error is shown as its message, so accepted and refused cases compare as the same kind of
  // text.
  if (!parsed) return parsed.error();
  std::string text;
  if (parsed->control) text += "C";
  if (parsed->alt) text += "A";
  if (parsed->shift) text += "S";
  if (parsed->super) text += "W";
  return text + ":" + parsed->keysym;
}

TEST(Accelerator, AcceptedTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+S", "CS:s"},
      {"CommandOrControl+Q", "C:q"},
      {"Cmd+Alt+H", "CA:h"},
      {"command+option+h", "CA:h"},
      {"Control+1", "C:1"},
      {"ctrl+shift+z", "CS:z"},
      {"Super+Space", "W:space"},
      {"Meta+Enter", "W:Return"},
      {"F11", ":F11"},
      {"Shift+F24", "S:F24"},
      {"Alt+PageDown", "A:Page_Down"},
      {"Ctrl+ArrowUp", "C:Up"},
      {"Ctrl+Plus", "C:plus"},
      {"Ctrl++", "C:plus"},
      {"+", ":plus"},
      {"Ctrl+,", "C:comma"},
      {"Ctrl+-", "C:minus"},
      {"Ctrl+[", "C:bracketleft"},
      {"Ctrl+Esc", "C:Escape"},
      {"Shift+Ctrl+Alt+Super+Delete", "CASW:Delete"},
      {"a", ":a"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shown(parse_accelerator(text)), expected) << text;
}

TEST(Accelerator, RefusedTexts) {
  // A lone "+" or a "+" after "Ctrl+" is the plus key, but a "+" with nothing beside it before
  // another part is an empty part. A space stays part of the key name, and Cmd with Ctrl sets
  // control twice, reported under its second spelling.
  const std::pair<const char*, const char*> cases[] = {
      {"", "accelerator `` is empty"},
      {"Ctrl+", "accelerator `Ctrl+` has no key"},
      {"Ctrl", "accelerator `Ctrl` has no key"},
      {"Ctrl+Shift", "accelerator `Ctrl+Shift` has no key"},
      {"Ctrl+S+T", "accelerator `Ctrl+S+T` has more than one key"},
      {"S+Ctrl", "accelerator `S+Ctrl` has more than one key"},
      {"Hyper+S", "accelerator `Hyper+S` names an unknown modifier `Hyper`"},
      {"Ctrl+Ctrl+S", "accelerator `Ctrl+Ctrl+S` repeats the modifier `Ctrl`"},
      {"Cmd+Ctrl+S", "accelerator `Cmd+Ctrl+S` repeats the modifier `Ctrl`"},
      {"Ctrl+F0", "accelerator `Ctrl+F0` names an unknown key `F0`"},
      {"Ctrl+F25", "accelerator `Ctrl+F25` names an unknown key `F25`"},
      {"Ctrl+F01", "accelerator `Ctrl+F01` names an unknown key `F01`"},
      {"Ctrl+Banana", "accelerator `Ctrl+Banana` names an unknown key `Banana`"},
      {"Ctrl+é", "accelerator `Ctrl+é` names an unknown key `é`"},
      {"Ctrl++S", "accelerator `Ctrl++S` has an empty part"},
      {"+S", "accelerator `+S` has an empty part"},
      {"Ctrl+ S", "accelerator `Ctrl+ S` names an unknown key ` S`"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shown(parse_accelerator(text)), expected) << text;
}

}  // namespace
}  // namespace lumivex::shell
