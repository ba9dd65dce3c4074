/*
 * Resolves standard folders from a fake path environment made of a home, variables, files and an
 * executable path, for one application id. The tests cover the fallbacks under the home when the
 * base-directory variables are unset, relative or empty. They also cover normalisation of doubled
 * and trailing slashes and the user folders read from user-dirs.dirs under the config folder. The
 * remaining tests check errors that name the missing variable or file and the resource folder
 * derived from where the executable lives. A helper turns each lookup into either the path or
 * "err:" plus the message, so tests compare plain strings.
 */
#include "shell/plugins/standard_folders.h"

#include <gtest/gtest.h>

#include "shell/plugins/path_environment-fake.h"

namespace lumivex::shell {
namespace {

// This id is appended as the last component of every app* folder.
constexpr const char* kId = "com.lumivex.desktop";

// The name is mapped to its enum first. An unknown name returns a marker that no path or error
// text can equal, so a mistyped name in a test fails visibly.
std::string folder(const PathEnvironment& environment, std::string_view name) {
  auto which = standard_folder_named(name);
  if (!which) return "<unknown name>";
  auto found = standard_folder(*which, environment, kId);
  return found ? *found : "err:" + found.error();
}

// The folder name is streamed with each failure so that a mismatch shows which pair broke.
void expect_folders(const PathEnvironment& environment,
                    const std::vector<std::pair<std::string, std::string>>& expected) {
  for (const auto& [name, path] : expected) EXPECT_EQ(folder(environment, name), path) << name;
}

// A user with a home and nothing else set.
FakePathEnvironment bare_home() {
  FakePathEnvironment environment;
  environment.home = "/home/ana";
  // The executable sits in a build directory, not in a bin directory. The resource test below
  // shows that such a path resolves to the executable's own folder.
  environment.executable = std::string("/opt/lumivex/build/lumivex");
  return environment;
}

TEST(StandardFolders, NamesRoundTrip) {
  // There are 23 names, and for each one the name to enum to name round trip must give the same
  // text back.
  EXPECT_EQ(standard_folder_names().size(), 23u);
  for (auto name : standard_folder_names()) {
    auto which = standard_folder_named(name);
    ASSERT_TRUE(which) << name;
    EXPECT_EQ(standard_folder_name(*which), name);
  }
  // Lookup is exact and case-sensitive. A capitalised name, snake_case or run-together forms, a
  // near miss like "music" for "audio", and the empty string are all refused.
  for (const char* unknown : {"", "Audio", "app_config", "appconfig", "music", "state"}) {
    EXPECT_FALSE(standard_folder_named(unknown)) << unknown;
  }
}

TEST(StandardFolders, BaseFoldersFallBackUnderTheHome) {
  // With only a home set, config, data and cache fall back to the usual dot folders, and localData
  // equals data. font lives under data, and temp is /tmp. Each app* folder appends kId, and appLog
  // adds /logs to appData. desktop falls back even with no user-dirs file. runtime is missing from
  // this list because it has no fallback.
  expect_folders(bare_home(), {
                                  {"home", "/home/ana"},
                                  {"config", "/home/ana/.config"},
                                  {"data", "/home/ana/.local/share"},
                                  {"localData", "/home/ana/.local/share"},
                                  {"cache", "/home/ana/.cache"},
                                  {"font", "/home/ana/.local/share/fonts"},
                                  {"executable", "/home/ana/.local/bin"},
                                  {"temp", "/tmp"},
                                  {"appConfig", "/home/ana/.config/com.lumivex.desktop"},
                                  {"appData", "/home/ana/.local/share/com.lumivex.desktop"},
                                  {"appLocalData", "/home/ana/.local/share/com.lumivex.desktop"},
                                  {"appCache", "/home/ana/.cache/com.lumivex.desktop"},
                                  {"appLog", "/home/ana/.local/share/com.lumivex.desktop/logs"},
                                  {"desktop", "/home/ana/Desktop"},
                              });
}

TEST(StandardFolders, BaseFoldersFromTheVariables) {
  FakePathEnvironment environment = bare_home();
  // The values are normalised before use: "/cfg/" becomes "/cfg" and "/d//share" becomes
  // "/d/share". Folders derived from them build on the normalised form, for example font becomes
  // "/d/share/fonts".
  environment.variables = {{"XDG_CONFIG_HOME", "/cfg/"},
                           {"XDG_DATA_HOME", "/d//share"},
                           {"XDG_CACHE_HOME", "/c"},
                           {"XDG_RUNTIME_DIR", "/run/user/1000"},
                           {"TMPDIR", "/var/tmp/"}};
  expect_folders(environment, {
                                  {"config", "/cfg"},
                                  {"data", "/d/share"},
                                  {"localData", "/d/share"},
                                  {"cache", "/c"},
                                  {"runtime", "/run/user/1000"},
                                  {"temp", "/var/tmp"},
                                  {"font", "/d/share/fonts"},
                                  {"appConfig", "/cfg/com.lumivex.desktop"},
                                  {"appData", "/d/share/com.lumivex.desktop"},
                                  {"appCache", "/c/com.lumivex.desktop"},
                                  {"appLog", "/d/share/com.lumivex.desktop/logs"},
                                  // Not a base-directory variable's folder.
                                  {"executable", "/home/ana/.local/bin"},
                              });
}

TEST(StandardFolders, RelativeOrEmptyVariablesAreIgnored) {
  FakePathEnvironment environment = bare_home();
  // Relative values ("cfg", "./c", "run") and empty ones count as unset. Each folder falls back to
  // its home default, except runtime, which has none and so reports an error.
  environment.variables = {{"XDG_CONFIG_HOME", "cfg"},
                           {"XDG_DATA_HOME", ""},
                           {"XDG_CACHE_HOME", "./c"},
                           {"XDG_RUNTIME_DIR", "run"},
                           {"TMPDIR", ""}};
  expect_folders(environment,
                 {
                     {"config", "/home/ana/.config"},
                     {"data", "/home/ana/.local/share"},
                     {"cache", "/home/ana/.cache"},
                     {"temp", "/tmp"},
                     {"runtime",
                      "err:this system has no runtime folder: XDG_RUNTIME_DIR is not set to an "
                      "absolute path"},
                 });
}

TEST(StandardFolders, FoldersHaveNoTrailingSlash) {
  FakePathEnvironment environment = bare_home();
  // "/home//ana/" collapses to one slash per separator with no trailing slash. A root home stays
  // "/", and its children join without doubling the slash, as in "/.cache".
  environment.home = "/home//ana/";
  expect_folders(environment, {{"home", "/home/ana"}, {"cache", "/home/ana/.cache"}});
  environment.home = "/";
  expect_folders(environment, {{"home", "/"}, {"cache", "/.cache"}});
}

TEST(StandardFolders, NoRuntimeFolderWithoutTheVariable) {
  EXPECT_EQ(folder(bare_home(), "runtime"),
            "err:this system has no runtime folder: XDG_RUNTIME_DIR is not set to an absolute "
            "path");
}

TEST(StandardFolders, UserFoldersFromTheUserDirsFile) {
  FakePathEnvironment environment = bare_home();
  // Overriding XDG_CONFIG_HOME moves where the user-dirs file is read, so the fake file sits under
  // the overridden config folder. Folder names map to keys that differ from them: audio reads
  // MUSIC, picture reads PICTURES and public reads PUBLICSHARE. $HOME expands to the home, and
  // absolute values are kept as they are.
  environment.variables = {{"XDG_CONFIG_HOME", "/home/ana/cfg"}};
  environment.files["/home/ana/cfg/user-dirs.dirs"] =
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
      "XDG_PUBLICSHARE_DIR=\"/srv/public\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  expect_folders(environment, {
                                  {"desktop", "/home/ana/Schreibtisch"},
                                  {"download", "/home/ana/Downloads"},
                                  {"template", "/home/ana/Vorlagen"},
                                  {"public", "/srv/public"},
                                  {"document", "/home/ana/Dokumente"},
                                  {"audio", "/home/ana/Musik"},
                                  {"picture", "/home/ana/Bilder"},
                                  {"video", "/home/ana/Videos"},
                              });
}

TEST(StandardFolders, UserFoldersMissingFromTheFile) {
  FakePathEnvironment environment = bare_home();
  environment.files["/home/ana/.config/user-dirs.dirs"] = "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
  EXPECT_EQ(folder(environment, "audio"), "/home/ana/Music");
  // The key is missing from an existing file, and there is no fallback, so the error names both
  // the variable and the file's path.
  EXPECT_EQ(folder(environment, "video"),
            "err:this user has no video folder: XDG_VIDEOS_DIR is not set in "
            "/home/ana/.config/user-dirs.dirs");
  // desktop, unlike video, still falls back under the home when its line is absent.
  EXPECT_EQ(folder(environment, "desktop"), "/home/ana/Desktop");
  environment.files.clear();  // no file at all
  // With no file at all, the error still names the path where the file was looked for.
  EXPECT_EQ(folder(environment, "audio"),
            "err:this user has no audio folder: XDG_MUSIC_DIR is not set in "
            "/home/ana/.config/user-dirs.dirs");
  EXPECT_EQ(folder(environment, "desktop"), "/home/ana/Desktop");
}

TEST(StandardFolders, WithoutAUsableHome) {
  // A default environment has no home. Every folder built on the home, including executable and
  // desktop, then reports the same error.
  FakePathEnvironment environment;
  const std::string none = "err:the home folder is not known: HOME is not set";
  for (const char* name : {"home", "config", "data", "appLog", "desktop", "audio", "executable"}) {
    EXPECT_EQ(folder(environment, name), none) << name;
  }
  // Folders that need no home.
  environment.variables = {{"XDG_DATA_HOME", "/d"}, {"XDG_RUNTIME_DIR", "/run/u"}};
  EXPECT_EQ(folder(environment, "appData"), "/d/com.lumivex.desktop");
  EXPECT_EQ(folder(environment, "runtime"), "/run/u");
  EXPECT_EQ(folder(environment, "temp"), "/tmp");

  // A relative home is refused with its own message that quotes the value.
  environment.home = "relative/home";
  EXPECT_EQ(folder(environment, "home"),
            "err:the home folder `relative/home` is not an absolute path");
}

TEST(StandardFolders, ResourceFolderOfAnInstalledOrAPlainBuild) {
  // When the executable sits in a directory named bin, the resource folder is the sibling share
  // directory plus the program's file name. Otherwise it is the executable's own folder, down to
  // "/" for a program at the root.
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/lumivex", "/usr/share/lumivex"},
      {"/usr/local/bin/lumivex", "/usr/local/share/lumivex"},
      {"/opt/app/bin/lumivex-shell-harness", "/opt/app/share/lumivex-shell-harness"},
      {"/home/ana/src/lumivex/build/lumivex", "/home/ana/src/lumivex/build"},
      {"/lumivex", "/"},
  };
  FakePathEnvironment environment = bare_home();
  for (const auto& [program, expected] : cases) {
    environment.executable = program;
    EXPECT_EQ(folder(environment, "resource"), expected) << program;
  }
  // When the executable path cannot be found, its message is kept after a prefix that names the
  // resource folder.
  environment.executable = tl::unexpected(std::string("cannot find the program's file: gone"));
  EXPECT_EQ(folder(environment, "resource"),
            "err:the resource folder is not known: cannot find the program's file: gone");
}

}  // namespace
}  // namespace lumivex::shell
