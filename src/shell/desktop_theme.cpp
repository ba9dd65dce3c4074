/*
 * Decides light or dark from the theme settings. An override, when present, replaces both the dark
 * preference and the theme name.
 */
#include "shell/desktop_theme.h"

#include "base/ascii.h"

namespace lumivex::shell {
namespace {

bool ends_dark(std::string_view name) {
  constexpr std::string_view suffix = "-dark";
  return name.size() >= suffix.size() &&
         equals_ignoring_ascii_case(name.substr(name.size() - suffix.size()), suffix);
}

}  // namespace

std::string_view theme_name(Theme theme) { return theme == Theme::dark ? "dark" : "light"; }

Theme desktop_theme(const ThemeSettings& settings) {
  if (settings.override_theme) {
    std::string_view value = *settings.override_theme;
    std::size_t colon = value.find(':');
    std::string_view name = value.substr(0, colon);
    // "Adwaita:dark" splits into the name "Adwaita" and the variant "dark", so it is dark; without
    // a colon the whole value is the name, and only a "-dark" suffix counts.
    bool dark = colon != std::string_view::npos && value.substr(colon + 1) == "dark";
    return dark || ends_dark(name) ? Theme::dark : Theme::light;
  }
  return settings.prefer_dark || ends_dark(settings.theme_name) ? Theme::dark : Theme::light;
}

}  // namespace lumivex::shell
