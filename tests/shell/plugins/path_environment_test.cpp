// The posix PathEnvironment against the test process's own surroundings.
#include "shell/plugins/path_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lumivex::shell {
namespace {

// Sets a variable for the test's length and puts back what was there.
class VariableGuard {
 public:
  // Saves the old value before changing it, so the destructor can put it back; a null value unsets
  // the variable instead of setting it.
  VariableGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // With no saved value the variable was unset before, so it is unset again rather than left
  // empty.
  ~VariableGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PosixPathEnvironment, Variables) {
  auto environment = make_posix_path_environment();
  // The value holds a byte that is not UTF-8, to show the environment hands bytes back without
  // checking or converting them.
  VariableGuard set("LUMIVEX_PATH_TEST", "/x\xff");
  EXPECT_EQ(environment->variable("LUMIVEX_PATH_TEST"), "/x\xff");  // bytes as they are
  VariableGuard unset("LUMIVEX_PATH_TEST_UNSET", nullptr);
  EXPECT_EQ(environment->variable("LUMIVEX_PATH_TEST_UNSET"), std::nullopt);
}

TEST(PosixPathEnvironment, HomeFromTheVariableElseTheUserDatabase) {
  auto environment = make_posix_path_environment();
  {
    VariableGuard home("HOME", "/home/someone");
    EXPECT_EQ(environment->home_folder(), "/home/someone");
  }
  struct passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  // Both an unset HOME and an empty one must fall back to the user database entry for the
  // process's user.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    VariableGuard home("HOME", value);
    EXPECT_EQ(environment->home_folder(), std::string(entry->pw_dir));
  }
}

TEST(PosixPathEnvironment, CurrentFolderAndProgramFile) {
  auto environment = make_posix_path_environment();
  test::TempDir dir("lumivex-path-env");
  // Saves the working folder so the test can change back to it afterwards.
  char* before = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // The temporary folder's path may pass through symbolic links, and the working folder is
  // reported with them resolved, so the expectation uses the resolved form.
  char* real = ::realpath(dir.path().c_str(), nullptr);
  EXPECT_EQ(environment->current_folder(), std::string(real));
  std::free(real);
  ASSERT_EQ(::chdir(before), 0);
  std::free(before);

  // The program file must come back as an absolute path to a file this process may execute.
  auto program = environment->executable_file();
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(program->front(), '/');
  EXPECT_EQ(::access(program->c_str(), X_OK), 0) << *program;
}

TEST(PosixPathEnvironment, ReadsSmallTextFiles) {
  auto environment = make_posix_path_environment();
  test::TempDir dir("lumivex-path-env");
  // The text is over ten thousand bytes, so the whole file, not a first part of it, must come
  // back.
  std::string text = "XDG_MUSIC_DIR=\"$HOME/Music\"\n" + std::string(10000, '#');
  ASSERT_TRUE(test::write_file(dir / "user-dirs.dirs", text));
  EXPECT_EQ(environment->read_text_file(dir / "user-dirs.dirs"), text);
  ASSERT_TRUE(test::write_file(dir / "empty", ""));
  EXPECT_EQ(environment->read_text_file(dir / "empty"), "");
  EXPECT_EQ(environment->read_text_file(dir / "missing"), std::nullopt);
  // Reading a folder gives nothing, just as a missing file does.
  EXPECT_EQ(environment->read_text_file(dir.path()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace lumivex::shell
