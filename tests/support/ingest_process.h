// Test support: runs the lumivex-ingest harness as a child process.
//
// IngestProcess starts `lumivex-ingest --port 0 <extra args>`, waits for its
// "[Ingest] companion listening on 127.0.0.1:PORT" line on standard output to
// learn the port, and captures standard error in a temporary file. The
// destructor stops the child (SIGTERM, then SIGKILL) and reaps it.
// run_ingest_to_exit() runs the harness with exactly the given arguments until
// it exits, for start-up failures and option errors; run_to_exit() does the
// same for any other program of the build.
//
// Use from one test thread; an object is not shared between threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::test {

// Path of the lumivex-ingest binary of this build.
const char* ingest_binary();

class IngestProcess {
 public:
  // Starts the harness and waits up to `startup_timeout` for the listening
  // line. started() tells whether it came.
  explicit IngestProcess(std::vector<std::string> extra_args = {},
                         std::chrono::milliseconds startup_timeout = std::chrono::seconds(10));
  ~IngestProcess();
  IngestProcess(const IngestProcess&) = delete;
  IngestProcess& operator=(const IngestProcess&) = delete;

  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "http://127.0.0.1:PORT" followed by `target`.
  std::string url(const std::string& target) const;

  // Everything the child wrote to standard output so far (the start-up line
  // with its newline, normally).
  std::string stdout_text();
  // Everything the child wrote to standard error so far.
  std::string stderr_text() const;

  // Stops the child (SIGTERM, SIGKILL after a grace period) and gives its
  // wait status. Later calls give the same status.
  int stop();

 private:
  void drain_stdout(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string stderr_path_;
  std::string stdout_;
  std::uint16_t port_ = 0;
  std::optional<int> wait_status_;
};

struct ExitedRun {
  bool exited_in_time = false;  // false: killed after the timeout
  int wait_status = 0;          // as waitpid gives it
  std::string stdout_text;
  std::string stderr_text;
};

// Runs lumivex-ingest with `args` (no --port added), standard input on
// /dev/null, until it exits or `timeout` passes (then SIGKILL). Standard
// output is captured, or opened on `stdout_file` for writing when that is set
// (e.g. "/dev/full"; stdout_text stays empty then).
ExitedRun run_ingest_to_exit(const std::vector<std::string>& args,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10),
                             const char* stdout_file = nullptr);

// The same for the program at `binary`.
ExitedRun run_to_exit(const std::string& binary, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const char* stdout_file = nullptr);

}  // namespace lumivex::test
