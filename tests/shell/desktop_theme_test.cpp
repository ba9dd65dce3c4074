/*
 * Checks that desktop_theme picks light or dark from ThemeSettings. An override in GTK_THEME form,
 * when present, decides on its own and is read only by its ":dark" variant or a "-dark" name.
 * Otherwise the prefer-dark flag or a theme name such as "Adwaita-dark" or "Yaru-Dark" gives dark.
 * The test also checks theme_name's text for both values.
 */
#include "shell/desktop_theme.h"

#include <gtest/gtest.h>

namespace lumivex::shell {
namespace {

TEST(DesktopTheme, FromTheSettingsOrTheOverride) {
  // Each case pairs one set of settings, in the order override, prefer-dark flag, theme name, with
  // the theme it must yield.
  struct Case {
    ThemeSettings settings;
    Theme expected;
  };
  const Case cases[] = {
      {{std::nullopt, false, "Adwaita"}, Theme::light},
      {{std::nullopt, true, "Adwaita"}, Theme::dark},
      {{std::nullopt, false, "Adwaita-dark"}, Theme::dark},
      {{std::nullopt, false, "Yaru-Dark"}, Theme::dark},
      {{std::nullopt, false, "dark"}, Theme::light},  // not a "-dark" name
      {{std::nullopt, false, "Darkness"}, Theme::light},
      {{std::nullopt, false, ""}, Theme::light},
      {{std::nullopt, false, "Adwaita:dark"}, Theme::light},  // a variant only in GTK_THEME
      // GTK_THEME replaces both settings.
      {{"Adwaita:dark", false, "Adwaita"}, Theme::dark},
      {{"Adwaita", true, "Adwaita"}, Theme::light},
      {{"Adwaita:light", true, "Adwaita-dark"}, Theme::light},
      {{"Adwaita-dark", false, "Adwaita"}, Theme::dark},
      {{"Adwaita:Dark", false, "Adwaita"}, Theme::light},  // GTK's variants are lower case
      {{"Adwaita:dark", false, "Adwaita:light"}, Theme::dark},
      {{"Adwaita", true, "Adwaita:dark"}, Theme::light},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktop_theme(c.settings), c.expected)
        << c.settings.override_theme.value_or("<none>") << " " << c.settings.prefer_dark << " "
        << c.settings.theme_name;
  }
  EXPECT_EQ(theme_name(Theme::light), "light");
  EXPECT_EQ(theme_name(Theme::dark), "dark");
}

}  // namespace
}  // namespace lumivex::shell
