// Test support: a GUI binary of this build as a child process.
//
// GuiProcess starts the program with the given arguments and extra
// environment entries (added to, or replacing, the test's own; an entry
// "NAME" without "=" removes the variable), with standard output and error
// captured in files. The destructor kills a child that is still running.
// Use from one test thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::test {

class GuiProcess {
 public:
  GuiProcess(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, const std::string& output_dir);
  ~GuiProcess();
  GuiProcess(const GuiProcess&) = delete;
  GuiProcess& operator=(const GuiProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string stdout_text() const;
  std::string stderr_text() const;

  // Waits for the child to end; the wait status, or nothing on timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  // Waits until `text` appears on standard error (or output); false on timeout.
  bool wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout) const;
  bool wait_for_stdout(const std::string& text, std::chrono::milliseconds timeout) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string stdout_path_;
  std::string stderr_path_;
};

// Polls `condition` every 50 ms until it holds or `timeout` passes.
template <typename Condition>
bool poll_until(Condition condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    struct timespec pause {
      0, 50'000'000
    };
    nanosleep(&pause, nullptr);
  }
}

// The whole content of a file, or empty.
std::string read_text_file(const std::string& path);

}  // namespace lumivex::test
