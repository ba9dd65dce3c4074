// Test support for the shell's tests: a Responder that records its answer
// and a TaskRunner that runs tasks at once on the calling thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace lumivex::shell::testing {

class RecordingResponder final : public Responder {
 public:
  void resolve(nlohmann::json value) override { answer("ok:" + value.dump()); }
  void reject(std::string message) override { answer("err:" + message); }

  // "ok:<json>" or "err:<text>"; waits up to five seconds for an answer.
  std::string outcome() {
    std::unique_lock guard(lock_);
    answered_.wait_for(guard, std::chrono::seconds(5), [this] { return outcome_.has_value(); });
    return outcome_.value_or("<no answer>");
  }
  int answers() {
    std::lock_guard guard(lock_);
    return answers_;
  }

 private:
  void answer(std::string text) {
    std::lock_guard guard(lock_);
    ++answers_;
    if (!outcome_) outcome_ = std::move(text);
    answered_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable answered_;
  std::optional<std::string> outcome_;
  int answers_ = 0;
};

class InlineTasks final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

}  // namespace lumivex::shell::testing
