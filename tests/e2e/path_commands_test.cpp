// End-to-end tests of the path commands: a page in the harness's main window
// calls them through the bridge, with a temporary home folder that has its
// own user-dirs file, and the test compares every answer with the folders
// that this environment should give.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_process.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// How long run waits for the page's report; if nothing comes in time, run fails the test and
// returns no outcomes.
constexpr auto kPageTimeout = 30s;

// The page makes each call in CALLS ([identifier, args]) and reports every
// outcome, in order, as one JSON array of "ok:<json>" or "err:<text>".
constexpr const char* kPage = R"HTML(<!doctype html><html><body><script>
function outcome(call) {
  return window.__LUMIVEX_INTERNALS__.invoke(call[0], call[1]).then(
      function (value) { return "ok:" + JSON.stringify(value); },
      function (error) { return "err:" + error; });
}
Promise.all(CALLS.map(outcome)).then(function (outcomes) {
  return fetch("/report", {method: "POST", body: "outcomes=" + JSON.stringify(outcomes)});
});
</script></body></html>)HTML";

// The order here is the order of the first test's expected answers, and it matches the list in the
// second test's invalid-argument message.
const std::vector<std::string> kFolderNames = {
    "audio",  "cache",   "config",     "data", "localData", "document", "download",     "picture",
    "public", "video",   "resource",   "temp", "appConfig", "appData",  "appLocalData", "appCache",
    "appLog", "desktop", "executable", "font", "home",      "runtime",  "template"};

// `base` with the entries of `changes` put in place of those of the same name.
std::vector<std::string> with(std::vector<std::string> base,
                              const std::vector<std::string>& changes) {
  // The name is the text before the first '='; an entry without '=' is all name, so a bare
  // "TMPDIR" matches "TMPDIR=/x".
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (const auto& change : changes) {
    // Every entry with the change's name is dropped before the change is appended, so duplicates
    // in base go too; e.g. {"HOME=/h", "TMPDIR=/t"} with "TMPDIR=/x" gives {"HOME=/h",
    // "TMPDIR=/x"}.
    std::erase_if(base,
                  [&](const std::string& entry) { return name_of(entry) == name_of(change); });
    base.push_back(change);
  }
  return base;
}

// Keeps everything before the last '/', so "/opt/app/harness" gives "/opt/app"; with no '/', rfind
// yields npos and the whole text is kept.
std::string folder_of(const std::string& file) { return file.substr(0, file.rfind('/')); }

std::string current_folder() {
  // With a null buffer and size 0, getcwd allocates the text itself, so it must be released with
  // free; on failure it returns null and the result is empty.
  char* cwd = ::getcwd(nullptr, 0);
  std::string text = cwd != nullptr ? cwd : "";
  std::free(cwd);
  return text;
}

class PathCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both tests need the display and the page server, so a failed start stops the test before any
    // app is launched.
    ASSERT_TRUE(env_.display().started()) << "Xvfb did not start";
    ASSERT_NE(server_.port(), 0);
  }

  // Runs the page with these calls under `variables`; the outcomes in order.
  std::vector<std::string> run(const json& calls, const std::vector<std::string>& variables) {
    std::string page = kPage;
    // Adds 8, the length of "<script>", so CALLS is declared inside the script before the code
    // that reads it.
    page.insert(page.find("<script>") + 8, "var CALLS = " + calls.dump() + ";\n");
    server_.add_page("/path.html", page);
    GuiProcess app(LUMIVEX_HARNESS_BINARY, {"--front-end", server_.url("/path.html")}, variables,
                   env_.home().path());
    // The page posts its outcomes as the "outcomes" field; this blocks until that field arrives or
    // kPageTimeout passes.
    auto reported = server_.wait_for_report("outcomes", kPageTimeout);
    EXPECT_TRUE(reported) << app.stderr_text();
    // The empty result makes the caller's size assertion fail instead of indexing missing
    // outcomes.
    if (!reported) return {};
    return json::parse(*reported).get<std::vector<std::string>>();
  }

  // One call per name, in kFolderNames order, with no "path" argument.
  static json resolve_directory_calls() {
    json calls = json::array();
    for (const auto& name : kFolderNames) {
      calls.push_back({"plugin:path|resolve_directory", {{"directory", name}}});
    }
    return calls;
  }

  AppEnvironment env_;
  PageServer server_;
};

TEST_F(PathCommandsTest, StandardFoldersOfATemporaryHome) {
  const std::string home = env_.home().path();
  ::mkdir((env_.home() / "tmp").c_str(), 0700);
  // The file has no XDG_VIDEOS_DIR, so "video" must be an error, and XDG_PUBLICSHARE_DIR is
  // absolute and outside the home; the names hold non-ASCII UTF-8.
  ASSERT_TRUE(write_file(env_.home() / "config/user-dirs.dirs",
                         "# this user's folders\n"
                         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                         "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
                         "XDG_PUBLICSHARE_DIR=\"/srv/\xc3\xb6"
                         "ffentlich\"\n"
                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                         "XDG_MUSIC_DIR=\"$HOME/M\xc3\xbasica\"\n"
                         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
  // TMPDIR points at the tmp folder made above, so "temp" resolves inside the home.
  auto variables = with(env_.variables(), {"TMPDIR=" + home + "/tmp"});

  json calls = resolve_directory_calls();
  // The 23 folder calls are followed by five more, so expected has 28 entries in the same order.
  calls.push_back(
      {"plugin:path|resolve_directory", {{"directory", "appLog"}, {"path", "a/b.log"}}});
  // "x" then "../y" resolve against the working folder: "<cwd>/x/../y" becomes "<cwd>/y".
  calls.push_back({"plugin:path|resolve", {{"paths", {"x", "../y"}}}});
  calls.push_back({"plugin:path|join", {{"paths", {"/a", "b", "../c"}}}});
  calls.push_back({"plugin:path|basename", {{"path", "/p/x.txt"}, {"ext", ".txt"}}});
  // A leading dot alone does not count as an extension, so ".bashrc" gives an error.
  calls.push_back({"plugin:path|extname", {{"path", "/p/.bashrc"}}});
  auto outcomes = run(calls, variables);
  // Guards the indexing of outcomes in the loop below.
  ASSERT_EQ(outcomes.size(), calls.size());

  const std::string id = "com.lumivex.desktop";
  // JSON-quotes the path the same way the page's JSON.stringify does, so the texts compare equal.
  auto ok = [](const std::string& path) { return "ok:" + json(path).dump(); };
  const std::vector<std::string> expected = {
      ok(home + "/M\xc3\xbasica"),
      ok(home + "/cache"),
      ok(home + "/config"),
      ok(home + "/data"),
      ok(home + "/data"),
      ok(home + "/Dokumente"),
      ok(home + "/Downloads"),
      ok(home + "/Bilder"),
      ok("/srv/\xc3\xb6"
         "ffentlich"),
      "err:this user has no video folder: XDG_VIDEOS_DIR is not set in " + home +
          "/config/user-dirs.dirs",
      ok(folder_of(LUMIVEX_HARNESS_BINARY)),  // a plain build: the program's folder
      ok(home + "/tmp"),
      ok(home + "/config/" + id),
      ok(home + "/data/" + id),
      ok(home + "/data/" + id),
      ok(home + "/cache/" + id),
      ok(home + "/data/" + id + "/logs"),
      ok(home + "/Schreibtisch"),
      ok(home + "/.local/bin"),
      ok(home + "/data/fonts"),
      ok(home),
      ok(home + "/run"),
      ok(home + "/Vorlagen"),
      ok(home + "/data/" + id + "/logs/a/b.log"),
      ok(current_folder() + "/y"),
      ok("/a/c"),
      ok("x"),
      "err:the path `/p/.bashrc` has no extension",
  };
  // Each mismatch prints the call that produced it.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(outcomes[i], expected[i]) << calls[i].dump();
  }
}

TEST_F(PathCommandsTest, FallBacksAndFoldersThatCannotBeCarried) {
  // A home whose name is not UTF-8, no base-directory variables and no
  // runtime folder: what comes from the home is refused, not mangled.
  const std::string home = env_.home() / "j\xe9r\xf4me";
  // The folder must be new; its name has bytes \xe9 and \xf4 that are not valid UTF-8.
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  // The four bare names replace any earlier entries of those names.
  auto variables = with(env_.variables(), {"HOME=" + home, "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                           "XDG_RUNTIME_DIR", "TMPDIR"});
  json calls = json::array();
  // "Home" is there to show that directory names are case-sensitive and an unknown one is rejected
  // as an invalid argument.
  for (const char* name : {"home", "appConfig", "runtime", "temp", "appData", "Home"}) {
    calls.push_back({"plugin:path|resolve_directory", {{"directory", name}}});
  }
  auto outcomes = run(calls, variables);
  ASSERT_EQ(outcomes.size(), calls.size());
  // In the error text the invalid bytes appear as the escapes \xe9 and \xf4, written here with
  // doubled backslashes.
  const std::string shown = env_.home().path() + "/j\\xe9r\\xf4me";
  // With TMPDIR gone, "temp" falls back to /tmp.
  const std::vector<std::string> expected = {
      "err:the home folder `" + shown + "` is not valid UTF-8 and cannot be passed to the page",
      "err:the appConfig folder `" + shown +
          "/.config/com.lumivex.desktop` is not valid UTF-8 and cannot be passed to the page",
      "err:this system has no runtime folder: XDG_RUNTIME_DIR is not set to an absolute path",
      "ok:\"/tmp\"",
      // XDG_DATA_HOME is still set, to a folder outside the home.
      "ok:" + json(env_.home().path() + "/data/com.lumivex.desktop").dump(),
      "err:invalid args `directory` for command `resolve_directory`: expected one of audio, "
      "cache, config, data, localData, document, download, picture, public, video, resource, "
      "temp, appConfig, appData, appLocalData, appCache, appLog, desktop, executable, font, "
      "home, runtime, template",
  };
  // Each mismatch prints its call, as in the first test.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(outcomes[i], expected[i]) << calls[i].dump();
  }
}

}  // namespace
}  // namespace lumivex::test
