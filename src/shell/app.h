// The desktop shell as the application uses it: a builder with defaults,
// plug-in registration, the setup step, the build and the run.
//
// Everything here runs on the process's main thread: Builder::build() makes
// the platform (its application and event loop), installs the default
// application menu, registers the built-in plug-ins and sets every plug-in up;
// App::run() hands the thread to the event loop and ends the process when the
// loop ends (exit status 0 when the last window closed or on Quit). The
// platform comes from the factory given to build(): make_gtk_platform on this
// desktop, a FakePlatform in tests.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <tl/expected.hpp>

#include "shell/app_context_record.h"
#include "shell/error.h"
#include "shell/platform/application_service.h"
#include "shell/platform/platform.h"
#include "shell/plugin.h"

namespace lumivex::shell {

// The running application, as the setup step and window builders see it.
// Main thread only.
class AppHandle {
 public:
  explicit AppHandle(ApplicationService& application) : application_(&application) {}
  ApplicationService& application() const { return *application_; }

 private:
  ApplicationService* application_;
};

using SetupStep = std::function<tl::expected<void, Error>(AppHandle&)>;

class App {
 public:
  struct State;  // what the built shell holds

  explicit App(std::unique_ptr<State> state);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the event loop; the setup step runs once the loop is ready. A setup
  // error is the unrecoverable stop "Failed to setup app: ...". Ends the
  // process with the loop's exit status.
  [[noreturn]] void run();

  AppHandle handle();

 private:
  std::unique_ptr<State> state_;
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

  // Builds the shell on the platform that `make_platform` makes.
  tl::expected<App, Error> build(AppContext context, const PlatformFactory& make_platform) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupStep setup_;
  bool developer_tools_ = false;
};

}  // namespace lumivex::shell
