// Plug-ins of the desktop shell: named bundles of a page script, a setup hook
// and command handlers that pages reach through the page-to-native bridge.
//
// The shell calls setup() and handle() on the main thread. A handler answers
// through the call's Responder, either at once or later from a task that it
// hands to the call's TaskRunner (a shell worker thread); a Responder may be
// answered from any thread, once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "shell/acl/caller.h"
#include "shell/acl/command_grant.h"

namespace lumivex::shell {

// Answers one page call: the page's promise resolves with the value or is
// rejected with the text. Thread-safe; only the first answer counts.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string message) = 0;
};

// Runs asynchronous command tasks on the shell's worker threads.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

struct CommandCall {
  std::string command;               // the command name within the plug-in
  nlohmann::json args;               // the page's argument value
  std::vector<GrantEntry> admitted;  // grant entries that admitted the call
  std::shared_ptr<Responder> reply;
  TaskRunner* tasks = nullptr;
  Caller caller;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Script injected into every frame of each web view at document start
  // (empty: none). It may use window.__LUMIVEX_INTERNALS__.invoke().
  virtual std::string_view page_script() const { return {}; }
  // Called once while the shell is built; an error fails the build.
  virtual tl::expected<void, std::string> setup() { return {}; }
  // True when the plug-in handles `call.command`; it then answers the call.
  // False leaves the answer to the shell ("Command {} not found").
  virtual bool handle(CommandCall& call) = 0;
};

}  // namespace lumivex::shell
