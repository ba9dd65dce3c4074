/*
 * Parses page-written accelerator text into an Accelerator. The text is split at the last joining
 * "+" into modifier names and one key. Each modifier name is matched without regard to case and
 * may set its flag only once. The key is mapped to an X keysym by the single-character rules, the
 * F-number rule or the named-key table. Every error message quotes the whole text and gives the
 * reason.
 */
#include "shell/plugins/accelerator.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"

namespace lumivex::shell {
namespace {

// Case is ignored for ASCII letters, so "ctrl", "Ctrl" and "CTRL" all match.
bool same_name(std::string_view a, std::string_view b) { return equals_ignoring_ascii_case(a, b); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Named keys and the keysyms they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> NAMED_KEYS = {{
    {"Space", "space"},
    {"Tab", "Tab"},
    {"Enter", "Return"},
    {"Return", "Return"},
    {"Escape", "Escape"},
    {"Esc", "Escape"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Plus", "plus"},
    {"Minus", "minus"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"Equal", "equal"},
    {"PrintScreen", "Print"},
}};

// Punctuation keys written as themselves.
constexpr std::array<std::pair<char, std::string_view>, 12> PUNCTUATION = {{
    {',', "comma"},
    {'.', "period"},
    {'/', "slash"},
    {'\\', "backslash"},
    {';', "semicolon"},
    {'\'', "apostrophe"},
    {'`', "grave"},
    {'=', "equal"},
    {'-', "minus"},
    {'[', "bracketleft"},
    {']', "bracketright"},
    {'*', "asterisk"},
}};

// The keysym of a key name, or empty.
std::string key_keysym(std::string_view key) {
  // One character: a letter is lowercased ("S" gives "s"), a digit stays as it is, punctuation
  // comes from the table, and anything else, such as "!", gives empty.
  if (key.size() == 1) {
    char c = key[0];
    if (is_letter(c)) return std::string(1, ascii_lower(c));
    if (c >= '0' && c <= '9') return std::string(1, c);
    for (const auto& [symbol, name] : PUNCTUATION) {
      if (symbol == c) return std::string(name);
    }
    return {};
  }
  // "F" or "f" followed by up to two digits: "f12" gives "F12", while "Fx" gives empty at the
  // first character that is not a digit.
  if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3) {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + (c - '0');
    }
    // Leading zeros and values outside 1 to 24 are refused: "F05" has n = 5 but fails the key[1]
    // test, and "F25" fails the range.
    if (key[1] == '0' || n < 1 || n > 24) return {};
    return fmt::format("F{}", n);
  }
  // Longer names are looked up without regard to case: "pageup" gives "Page_Up", and an unknown
  // name gives empty.
  for (const auto& [name, keysym] : NAMED_KEYS) {
    if (same_name(name, key)) return std::string(keysym);
  }
  return {};
}

// Sets the modifier that `name` names; false when it names none.
bool set_modifier(Accelerator& accelerator, std::string_view name, bool& repeated) {
  // Cmd, Ctrl and their long forms all share the control flag, so "Cmd+Ctrl+S" reports its second
  // part as repeated.
  bool* flag = nullptr;
  for (std::string_view control :
       {"CmdOrCtrl", "CommandOrControl", "Cmd", "Command", "Ctrl", "Control"}) {
    if (same_name(name, control)) flag = &accelerator.control;
  }
  for (std::string_view alt : {"Alt", "Option"}) {
    if (same_name(name, alt)) flag = &accelerator.alt;
  }
  if (same_name(name, "Shift")) flag = &accelerator.shift;
  for (std::string_view super : {"Super", "Meta"}) {
    if (same_name(name, super)) flag = &accelerator.super;
  }
  if (flag == nullptr) return false;
  // Reads the flag before setting it, so the caller learns that this modifier was already given.
  repeated = *flag;
  *flag = true;
  return true;
}

}  // namespace

tl::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto refuse = [&](std::string_view why) {
    return tl::unexpected(fmt::format("accelerator `{}` {}", text, why));
  };
  if (text.empty()) return refuse("is empty");
  // The key is what follows the last joining "+"; a "+" key is written last
  // as itself ("Ctrl++", or "+" alone).
  std::string_view key = text;
  std::string_view modifiers;
  // "+" alone is the plus key with no modifiers.
  if (text == "+") {
    modifiers = {};
  } else if (text.ends_with("++")) {
    key = text.substr(text.size() - 1);
    modifiers = text.substr(0, text.size() - 2);
  } else if (std::size_t plus = text.rfind('+'); plus != std::string_view::npos) {
    key = text.substr(plus + 1);
    modifiers = text.substr(0, plus);
    if (key.empty()) return refuse("has no key");
  }
  Accelerator accelerator;
  // A leading "+" also starts the loop with no modifiers, so "+S" and "++" are refused for an
  // empty first part.
  bool more = !modifiers.empty() || (text.starts_with('+') && text != "+");
  while (more) {
    std::size_t plus = modifiers.find('+');
    std::string_view part = modifiers.substr(0, plus);
    // The last part has no "+" after it, and that ends the loop: "Ctrl+Shift" yields "Ctrl", then
    // "Shift".
    more = plus != std::string_view::npos;
    if (more) modifiers.remove_prefix(plus + 1);
    if (part.empty()) return refuse("has an empty part");
    bool repeated = false;
    // A part that is no modifier but is a valid key, as in "A+B", gets the more precise "more than
    // one key" message.
    if (!set_modifier(accelerator, part, repeated)) {
      if (!key_keysym(part).empty()) return refuse("has more than one key");
      return refuse(fmt::format("names an unknown modifier `{}`", part));
    }
    if (repeated) return refuse(fmt::format("repeats the modifier `{}`", part));
  }
  // Uses a scratch Accelerator, so a key named like a modifier ("Ctrl+Shift") is refused as having
  // no key without touching the result's flags.
  Accelerator probe;
  bool repeated = false;
  if (set_modifier(probe, key, repeated)) return refuse("has no key");
  // A "+" key is in neither table, so it is mapped here; the word "Plus" reaches the same keysym
  // through NAMED_KEYS.
  std::string keysym = key == "+" ? std::string("plus") : key_keysym(key);
  if (keysym.empty()) return refuse(fmt::format("names an unknown key `{}`", key));
  accelerator.keysym = std::move(keysym);
  return accelerator;
}

}  // namespace lumivex::shell
