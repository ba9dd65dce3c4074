/*
 * Drives the path plug-in's commands through a fake environment and compares each reply as text:
 * "ok:" followed by the JSON result, "err:" followed by the message, or "<not handled>". Each test
 * builds the plug-in from home_environment, sometimes altered, then runs a table of cases through
 * check. The cases cover the plain path operations, the named folders of resolve_directory,
 * argument errors, paths that cannot be resolved, and system paths that are not UTF-8.
 */
#include "shell/plugins/path_plugin.h"

#include <gtest/gtest.h>

#include "shell/plugins/path_environment-fake.h"
#include "shell/testing/recording_responder.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;

// The application id passed here is the folder name that appears in the app folders, such as
// appData and appCache.
std::unique_ptr<Plugin> plugin_with(FakePathEnvironment environment) {
  return make_path_plugin("com.lumivex.desktop",
                          std::make_unique<FakePathEnvironment>(std::move(environment)));
}

// The home is /home/ana and the current folder /work/dir; the user-dirs file gives the music
// folder in terms of $HOME, and the runtime folder comes from its variable.
FakePathEnvironment home_environment() {
  FakePathEnvironment environment;
  environment.home = "/home/ana";
  environment.current = std::string("/work/dir");
  environment.executable = std::string("/usr/bin/lumivex");
  environment.variables = {{"XDG_RUNTIME_DIR", "/run/user/1000"}};
  environment.files["/home/ana/.config/user-dirs.dirs"] = "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
  return environment;
}

// Tasks run inline, so the reply is recorded by the time handle returns.
std::string call(Plugin& plugin, const std::string& command, json args) {
  testing::InlineTasks tasks;
  auto reply = std::make_shared<testing::RecordingResponder>();
  CommandCall call{command, std::move(args), {}, reply, &tasks, Caller{.window = "main", .webview = "main"}};
  if (!plugin.handle(call)) return "<not handled>";
  return reply->outcome();
}

struct Case {
  std::string command;
  json args;
  std::string expected;
};

void check(Plugin& plugin, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The arguments are printed with a failing case so it can be told apart from the others of the
    // same command.
    EXPECT_EQ(call(plugin, c.command, c.args), c.expected) << c.command << " " << c.args.dump();
  }
}

TEST(PathPlugin, ServesEveryCommandOfItsTable) {
  auto plugin = plugin_with(home_environment());
  // Worked cases: a trailing slash is ignored by basename and dirname; extname gives only the last
  // suffix, without its dot; resolve of x then ../../y starts at /work/dir and climbs to /work/y;
  // a joined or resolved part may climb out of a named folder, so runtime with ../x gives
  // /run/user/x; audio replaces $HOME from the user-dirs file; an empty path adds nothing.
  check(*plugin,
        {
            {"basename", {{"path", "/a/b.txt/"}}, R"(ok:"b.txt")"},
            {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, R"(ok:"b")"},
            {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, R"(ok:"b.txt")"},
            {"dirname", {{"path", "/a/b/"}}, R"(ok:"/a")"},
            {"extname", {{"path", "/a/b.tar.gz"}}, R"(ok:"gz")"},
            {"is_absolute", {{"path", "/a"}}, "ok:true"},
            {"is_absolute", {{"path", "a"}}, "ok:false"},
            {"join", {{"paths", {"/a", "b", "../c"}}}, R"(ok:"/a/c")"},
            {"join", {{"paths", json::array()}}, R"(ok:".")"},
            {"normalize", {{"path", "/a//./b/../c"}}, R"(ok:"/a/c")"},
            {"normalize", {{"path", ""}}, R"(ok:".")"},
            {"resolve", {{"paths", {"x", "../../y"}}}, R"(ok:"/work/y")"},
            {"resolve", {{"paths", json::array()}}, R"(ok:"/work/dir")"},
            {"resolve_directory", {{"directory", "home"}}, R"(ok:"/home/ana")"},
            {"resolve_directory", {{"directory", "audio"}}, R"(ok:"/home/ana/Music")"},
            {"resolve_directory",
             {{"directory", "appData"}, {"path", "db/x.sqlite"}},
             R"(ok:"/home/ana/.local/share/com.lumivex.desktop/db/x.sqlite")"},
            {"resolve_directory",
             {{"directory", "runtime"}, {"path", "../x"}},
             R"(ok:"/run/user/x")"},
            {"resolve_directory", {{"directory", "resource"}}, R"(ok:"/usr/share/lumivex")"},
            {"resolve_directory",
             {{"directory", "appLog"}, {"path", ""}},
             R"(ok:"/home/ana/.local/share/com.lumivex.desktop/logs")"},
        });
}

// The argument errors of every path command.
TEST(PathPlugin, RefusesBadArguments) {
  // A missing field and a field of the wrong type get different messages, and null arguments count
  // as missing fields; arguments that are not an object, such as an array or a string, are refused
  // as a whole; one non-string element refuses the whole `paths` array; folder names are matched
  // exactly, so "Music" is refused with the list of accepted names.
  auto plugin = plugin_with(home_environment());
  check(*plugin,
        {
            {"basename", json::object(),
             "err:invalid args `path` for command `basename`: missing, expected a string"},
            {"basename",
             {{"path", 1}},
             "err:invalid args `path` for command `basename`: expected a string"},
            {"basename",
             {{"path", "a"}, {"ext", 1}},
             "err:invalid args `ext` for command `basename`: expected a string"},
            {"basename", json::array({"a"}),
             "err:invalid args for command `basename`: expected an object"},
            {"dirname",
             {{"path", json::array()}},
             "err:invalid args `path` for command `dirname`: expected a string"},
            {"extname", nullptr,
             "err:invalid args `path` for command `extname`: missing, expected a string"},
            {"is_absolute",
             {{"path", true}},
             "err:invalid args `path` for command `is_absolute`: expected a string"},
            {"normalize", "a", "err:invalid args for command `normalize`: expected an object"},
            {"join",
             {{"path", "a"}},
             "err:invalid args `paths` for command `join`: missing, expected an array of "
             "strings"},
            {"join",
             {{"paths", "a"}},
             "err:invalid args `paths` for command `join`: expected an array of strings"},
            {"join",
             {{"paths", {"a", 1}}},
             "err:invalid args `paths` for command `join`: expected an array of strings"},
            {"resolve",
             {{"paths", {nullptr}}},
             "err:invalid args `paths` for command `resolve`: expected an array of strings"},
            {"resolve_directory", json::object(),
             "err:invalid args `directory` for command `resolve_directory`: missing, expected "
             "a string"},
            {"resolve_directory",
             {{"directory", 3}},
             "err:invalid args `directory` for command `resolve_directory`: expected a string"},
            {"resolve_directory",
             {{"directory", "Music"}},
             "err:invalid args `directory` for command `resolve_directory`: expected one of "
             "audio, cache, config, data, localData, document, download, picture, public, "
             "video, resource, temp, appConfig, appData, appLocalData, appCache, appLog, "
             "desktop, executable, font, home, runtime, template"},
            {"resolve_directory",
             {{"directory", "home"}, {"path", 5}},
             "err:invalid args `path` for command `resolve_directory`: expected a string"},
        });
}

TEST(PathPlugin, RefusalsOfThePathsThemselves) {
  // Clearing the variables leaves no XDG_RUNTIME_DIR.
  FakePathEnvironment environment = home_environment();
  environment.variables.clear();
  auto plugin = plugin_with(std::move(environment));
  // A leading dot, as in .bashrc, or a trailing one gives no extension; a named folder that cannot
  // be found is refused with the variable, and where it applies the file, that was looked at.
  check(*plugin,
        {
            {"extname", {{"path", ".bashrc"}}, "err:the path `.bashrc` has no extension"},
            {"extname", {{"path", "a."}}, "err:the path `a.` has no extension"},
            {"resolve_directory",
             {{"directory", "runtime"}},
             "err:this system has no runtime folder: XDG_RUNTIME_DIR is not set to an absolute "
             "path"},
            {"resolve_directory",
             {{"directory", "video"}, {"path", "x"}},
             "err:this user has no video folder: XDG_VIDEOS_DIR is not set in "
             "/home/ana/.config/user-dirs.dirs"},
        });
}

TEST(PathPlugin, SystemPathsThatAreNotUtf8AreRefusedNotMangled) {
  FakePathEnvironment environment = home_environment();
  // Neither path is valid UTF-8.
  environment.home = "/home/j\xe9r\xf4me";
  environment.current = std::string("/work/caf\xe9");
  auto plugin = plugin_with(std::move(environment));
  // Refusals show the bad bytes escaped, such as \xe9, instead of passing them to the page; a
  // folder built on the home, like appCache, is refused too, while runtime and a resolve with an
  // absolute part never read these paths and still succeed.
  check(*plugin,
        {
            {"resolve_directory",
             {{"directory", "home"}},
             "err:the home folder `/home/j\\xe9r\\xf4me` is not valid UTF-8 and cannot be "
             "passed to the page"},
            {"resolve_directory",
             {{"directory", "appCache"}, {"path", "x"}},
             "err:the appCache folder `/home/j\\xe9r\\xf4me/.cache/com.lumivex.desktop` is not "
             "valid UTF-8 and cannot be passed to the page"},
            {"resolve",
             {{"paths", {"x"}}},
             "err:the current folder `/work/caf\\xe9` is not valid UTF-8 and cannot be passed "
             "to the page"},
            // Folders that do not pass through the home are still served.
            {"resolve_directory", {{"directory", "runtime"}}, R"(ok:"/run/user/1000")"},
            // An absolute part makes the current folder unnecessary.
            {"resolve", {{"paths", {"x", "/y", "z"}}}, R"(ok:"/y/z")"},
        });
}

TEST(PathPlugin, ACurrentFolderThatCannotBeReadIsRefused) {
  FakePathEnvironment environment = home_environment();
  // The environment's own error text is passed to the page unchanged.
  environment.current = tl::unexpected(std::string("cannot read the current folder: gone"));
  auto plugin = plugin_with(std::move(environment));
  EXPECT_EQ(call(*plugin, "resolve", {{"paths", {"a"}}}),
            "err:cannot read the current folder: gone");
}

TEST(PathPlugin, TableListsTheEightCommandsInTheDefaultSet) {
  const auto& space = path_commands();
  EXPECT_EQ(space.manifest, "core:path");
  // The eight are basename, dirname, extname, is_absolute, join, normalize, resolve and
  // resolve_directory, the commands used in the tests above.
  ASSERT_EQ(space.commands.size(), 8u);
  for (const auto& command : space.commands) EXPECT_TRUE(command.in_default_set) << command.name;
}

}  // namespace
}  // namespace lumivex::shell
