// The desktop's light or dark appearance, read from its settings: the theme
// name and dark preference that GTK uses, or the GTK_THEME override
// ("Name" or "Name:variant"), which replaces both. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace lumivex::shell {

enum class Theme { light, dark };

std::string_view theme_name(Theme theme);  // "light", "dark"

struct ThemeSettings {
  std::optional<std::string_view> override_theme;  // GTK_THEME, when set and not empty
  bool prefer_dark = false;                        // gtk-application-prefer-dark-theme
  std::string_view theme_name;                     // gtk-theme-name
};

// Dark when the override names the dark variant or a "-dark" theme, or,
// without an override, when the settings prefer dark or name a "-dark"
// theme (in any case).
Theme desktop_theme(const ThemeSettings& settings);

}  // namespace lumivex::shell
