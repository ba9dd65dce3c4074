/*
 * Runs a program as a child process for end-to-end tests and watches it from outside. The
 * constructor builds argv and an environment merged with the test's own. It spawns the child with
 * stdin on /dev/null and stdout and stderr sent to numbered files in the output directory, which
 * the text accessors and waits reread. wait_for_exit reaps the child with non-blocking waitpid
 * calls and caches the status, and the destructor kills and reaps only a child that no call has
 * reaped.
 */
#include "e2e/app_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace lumivex::test {
namespace {

// Inherited variables come first, minus any whose name appears in extra; then each extra entry
// holding "=" is appended. An entry without "=" has its whole text as its name, so "DISPLAY" drops
// DISPLAY=:99 and adds nothing.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const auto& change : extra) replaced = replaced || name_of(change) == name_of(text);
    if (!replaced) merged.push_back(text);
  }
  for (const auto& change : extra) {
    if (change.find('=') != std::string::npos) merged.push_back(change);
  }
  return merged;
}

}  // namespace

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

GuiProcess::GuiProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, const std::string& output_dir) {
  // Numbers the capture files so several children sharing one directory each get their own pair:
  // the second process writes stdout-2.txt.
  static int counter = 0;
  ++counter;
  stdout_path_ = output_dir + "/stdout-" + std::to_string(counter) + ".txt";
  stderr_path_ = output_dir + "/stderr-" + std::to_string(counter) + ".txt";
  std::vector<std::string> arg_texts = {program};
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv and envp point into arg_texts and env_texts, which must stay alive until posix_spawn
  // returns.
  for (auto& arg : arg_texts) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts = merged_environment(environment);
  std::vector<char*> envp;
  for (auto& entry : env_texts) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn does not search PATH, so program must be a path; a failed spawn leaves pid_ at -1
  // and started() false.
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

GuiProcess::~GuiProcess() {
  // Only a child not yet reaped is killed; waitpid after SIGKILL reaps it so it does not stay a
  // zombie.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string GuiProcess::stdout_text() const { return read_text_file(stdout_path_); }
std::string GuiProcess::stderr_text() const { return read_text_file(stderr_path_); }

std::optional<int> GuiProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  // With a timeout of 0 the condition runs once, so wait_for_exit(0ms) is a single non-blocking
  // check.
  poll_until(
      [&] {
        int status = 0;
        // WNOHANG returns 0 while the child runs; only a return equal to pid_ stores the status,
        // which later calls return without waiting.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
      },
      timeout);
  return status_;
}

bool GuiProcess::wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout) const {
  return poll_until([&] { return stderr_text().find(text) != std::string::npos; }, timeout);
}

bool GuiProcess::wait_for_stdout(const std::string& text, std::chrono::milliseconds timeout) const {
  return poll_until([&] { return stdout_text().find(text) != std::string::npos; }, timeout);
}

}  // namespace lumivex::test
