// The desktop shell as the application uses it: a builder with defaults,
// plug-in registration, the setup step, the build and the run.
//
// Everything here runs on the process's main thread: Builder::build() creates
// the platform application and its event loop, installs the default
// application menu, registers the built-in plug-ins and sets every plug-in up;
// App::run() hands the thread to the event loop and ends the process when the
// loop ends (exit status 0 when the last window closed or on Quit).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <tl/expected.hpp>

#include "shell/app_context_record.h"
#include "shell/error.h"
#include "shell/plugin.h"

namespace lumivex::shell {

struct AppState;

// The running application, as the setup step and window builders see it.
// Main thread only.
class AppHandle {
 public:
  explicit AppHandle(AppState& state) : state_(&state) {}
  AppState& state() const { return *state_; }

 private:
  AppState* state_;
};

using SetupStep = std::function<tl::expected<void, Error>(AppHandle&)>;

class App {
 public:
  explicit App(std::unique_ptr<AppState> state);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the event loop; the setup step runs once the loop is ready. A setup
  // error is the unrecoverable stop "Failed to setup app: ...".
  [[noreturn]] void run();

  AppHandle handle();

 private:
  std::unique_ptr<AppState> state_;
};

class Builder {
 public:
  // Defaults: no plug-ins, a setup step that does nothing, and (the
  // application setting no menu of its own) the default application menu.
  Builder();

  // The name must not be one the shell keeps for its own plug-ins.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupStep step);
  // Lets pages open the engine's developer tools (internal_toggle_devtools).
  // Off by default; the shipped program never turns it on.
  Builder& developer_tools(bool enabled);

  tl::expected<App, Error> build(AppContext context) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupStep setup_;
  bool developer_tools_ = false;
};

}  // namespace lumivex::shell
