// End-to-end tests of the shipped lumivex binary under a private X display:
// its window, its stop without a display, closing and quitting, and a second
// instance beside the first.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "e2e/app_fixture.h"
#include "e2e/app_process.h"
#include "e2e/app_x11.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindowTimeout = 20s;
constexpr auto kExitTimeout = 20s;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(env_.display().started()) << "Xvfb did not start"; }

  std::unique_ptr<GuiProcess> start(std::vector<std::string> args = {}) {
    return std::make_unique<GuiProcess>(LUMIVEX_APP_BINARY, args, env_.variables(),
                                        env_.home().path());
  }

  // Types Control+`key` into the window until the application ends.
  void expect_shortcut_ends_with_status_zero(const char* key, std::vector<std::string> args = {}) {
    auto app = start(std::move(args));
    X11Client x11(env_.display().name());
    auto windows = x11.wait_for_windows("Lumivex", 1, kWindowTimeout);
    ASSERT_EQ(windows.size(), 1u) << app->stderr_text();
    // Keys reach the window only once it is mapped and focused: repeat.
    bool ended = poll_until(
        [&] {
          x11.press_control_key(windows[0], key);
          return app->wait_for_exit(500ms).has_value();
        },
        kExitTimeout);
    ASSERT_TRUE(ended);
    auto status = app->wait_for_exit(0ms);
    ASSERT_TRUE(WIFEXITED(*status)) << app->stderr_text();
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }

  AppEnvironment env_;
};

TEST_F(AppTest, OpensCentredWindowOfInnerSizeAndEndsWithStatusZeroWhenClosed) {
  auto app = start();
  ASSERT_TRUE(app->started());
  X11Client x11(env_.display().name());
  ASSERT_TRUE(x11.connected());
  auto windows = x11.wait_for_windows("Lumivex", 1, kWindowTimeout);
  ASSERT_EQ(windows.size(), 1u) << app->stderr_text();
  // 1280 x 840 centred on the 1920 x 1080 screen (no panels: the work area is
  // the whole screen, scale factor 1).
  EXPECT_EQ(windows[0].width, 1280);
  EXPECT_EQ(windows[0].height, 840);
  EXPECT_EQ(windows[0].x, 320);
  EXPECT_EQ(windows[0].y, 120);

  // The screenshot once the window has drawn its menu bar and page.
  EXPECT_TRUE(poll_until([&] { return x11.is_painted(windows[0]); }, kWindowTimeout));
  ::mkdir(LUMIVEX_SCREENSHOT_DIR, 0755);
  std::string shot = std::string(LUMIVEX_SCREENSHOT_DIR) + "/lumivex-main-window.png";
  std::string command =
      "DISPLAY=" + env_.display().name() + " import -window root '" + shot + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  struct stat info {};
  EXPECT_EQ(::stat(shot.c_str(), &info), 0);
  EXPECT_GT(info.st_size, 0);

  x11.request_close(windows[0]);
  auto status = app->wait_for_exit(kExitTimeout);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << app->stderr_text();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(AppTest, QuitShortcutEndsNormally) {
  // Unknown options are accepted and ignored.
  expect_shortcut_ends_with_status_zero("q", {"--some-unknown-option", "extra"});
}

TEST_F(AppTest, CloseWindowShortcutEndsWithStatusZero) {
  expect_shortcut_ends_with_status_zero("w");
}

TEST_F(AppTest, WithoutDisplayStopsWithTheBuildMessage) {
  std::vector<std::string> variables = env_.variables();
  variables.push_back("DISPLAY");  // removes it
  for (auto& entry : variables) {
    if (entry.rfind("DISPLAY=", 0) == 0) entry = "DISPLAY";
  }
  GuiProcess app(LUMIVEX_APP_BINARY, {}, variables, env_.home().path());
  auto status = app.wait_for_exit(kExitTimeout);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGABRT);
  std::string errors = app.stderr_text();
  EXPECT_NE(errors.find("thread 'main'"), std::string::npos) << errors;
  EXPECT_NE(errors.find("error while running Lumivex: failed to initialize GTK"), std::string::npos)
      << errors;
}

TEST_F(AppTest, SecondInstanceReportsTheBindFailureAndStillOpensItsWindow) {
  auto first = start();
  X11Client x11(env_.display().name());
  ASSERT_EQ(x11.wait_for_windows("Lumivex", 1, kWindowTimeout).size(), 1u);
  auto second = start();
  EXPECT_TRUE(second->wait_for_stderr("[Ingest] couldn't bind 127.0.0.1:47821: ", kWindowTimeout))
      << second->stderr_text();
  EXPECT_NE(second->stderr_text().find("(another Lumivex running?)\n"), std::string::npos);
  auto windows = x11.wait_for_windows("Lumivex", 2, kWindowTimeout);
  ASSERT_EQ(windows.size(), 2u);
  for (const auto& window : windows) x11.request_close(window);
  for (auto* app : {first.get(), second.get()}) {
    auto status = app->wait_for_exit(kExitTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
}

TEST_F(AppTest, StartsWithStandardOutputClosed) {
  // The child's standard output is closed before exec; the process start
  // reopens it on /dev/null and the window opens as usual.
  std::string command = "exec >&- ; exec '" + std::string(LUMIVEX_APP_BINARY) + "'";
  auto app = std::make_unique<GuiProcess>("/bin/sh", std::vector<std::string>{"-c", command},
                                          env_.variables(), env_.home().path());
  X11Client x11(env_.display().name());
  auto windows = x11.wait_for_windows("Lumivex", 1, kWindowTimeout);
  ASSERT_EQ(windows.size(), 1u) << app->stderr_text();
  x11.request_close(windows[0]);
  auto status = app->wait_for_exit(kExitTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->stderr_text();
}

}  // namespace
}  // namespace lumivex::test
