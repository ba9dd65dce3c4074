// The application-context generator refuses a configuration it cannot
// compile in: exit status 1, one exact line on standard error, nothing on
// standard output and no output file.
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ingest_process.h"
#include "support/temp_dir.h"

namespace lumivex::test {
namespace {

const std::string kFixtures = TOOL_FIXTURES_DIR;

TEST(GenAppContext, RefusesConfigurationsItCannotCompileIn) {
  struct Case {
    std::vector<std::string> args;  // the output file is added when there are two
    std::string message;
  };
  const Case cases[] = {
      {{kFixtures + "/missing.json", LUMIVEX_SOURCE_DIR},
       "gen_app_context: " + kFixtures + "/missing.json: cannot read " + kFixtures +
           "/missing.json\n"},
      {{kFixtures + "/grant_without_window.json", LUMIVEX_SOURCE_DIR},
       "gen_app_context: " + kFixtures + "/grant_without_window.json: missing \"window\"\n"},
      {{kFixtures + "/wrong_icon_size.json", LUMIVEX_SOURCE_DIR},
       "gen_app_context: " + kFixtures +
           "/wrong_icon_size.json: window icon has 100 bytes, not 4096\n"},
      {{kFixtures + "/wrong_icon_size.json"},
       "usage: gen_app_context CONFIG.json PROJECT_ROOT OUTPUT.cpp\n"},
  };
  TempDir out("lumivex-gen-test");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string output = out / "context.cpp";
    std::vector<std::string> args = c.args;
    if (args.size() == 2) args.push_back(output);
    const ExitedRun run = run_to_exit(GEN_APP_CONTEXT_BINARY, args);
    ASSERT_TRUE(run.exited_in_time);
    EXPECT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), 1);
    EXPECT_EQ(run.stderr_text, c.message);
    EXPECT_EQ(run.stdout_text, "");
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
  }
}

// The same tool accepts the real configuration, so the refusals above are
// about the fixtures and not about the way the tool is run.
TEST(GenAppContext, AcceptsTheApplicationsConfiguration) {
  TempDir out("lumivex-gen-test");
  const std::string output = out / "context.cpp";
  const ExitedRun run = run_to_exit(
      GEN_APP_CONTEXT_BINARY,
      {std::string(LUMIVEX_SOURCE_DIR) + "/config/lumivex.json", LUMIVEX_SOURCE_DIR, output});
  ASSERT_TRUE(run.exited_in_time);
  EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0) << run.stderr_text;
  EXPECT_EQ(run.stderr_text, "");
  EXPECT_TRUE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace lumivex::test
