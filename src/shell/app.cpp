/*
 * Assembles and runs the desktop shell. Builder collects plug-ins, a setup step and the
 * developer-tools flag; build() consumes it, asks the factory for a platform, installs the default
 * menu, hands the built-in plug-ins their shared services, registers them ahead of the
 * application's own, sets every plug-in up in registry order, and only then creates the task pool
 * and call dispatcher and connects them to the backend. The resulting App owns that state, and
 * run() gives the thread to the platform's event loop, runs the setup step from inside it and
 * exits the process with the loop's status.
 */
#include "shell/app.h"

#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/fatal.h"
#include "shell/acl/permission_authority.h"
#include "shell/call_dispatch.h"
#include "shell/plugin_registry.h"
#include "shell/plugins/builtin_plugins.h"
#include "shell/plugins/default_menu.h"
#include "shell/plugins/event_bus.h"
#include "shell/task_pool.h"

namespace lumivex::shell {
namespace {

// Worker count of the task pool made in build(), which runs calls handed to the dispatcher.
constexpr std::size_t kWorkerThreads = 4;

}  // namespace

// Members in the order of their making; they go in reverse, the platform last.
struct App::State {
  std::unique_ptr<Platform> platform;
  std::unique_ptr<PermissionAuthority> authority;
  PluginRegistry plugins;
  std::unique_ptr<TaskPool> tasks;
  // Holds references to authority, plugins and tasks, so it must stay declared after all three to
  // be destroyed before them.
  std::unique_ptr<CallDispatcher> calls;
  // May be empty; run() then treats setup as succeeded.
  SetupStep setup;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here rather than in the header because destroying the unique_ptr needs State to be a
// complete type.
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

// The handle only points at the platform application; it must not outlive this App.
AppHandle App::handle() { return AppHandle(state_->platform->application()); }

void App::run() {
  State* state = state_.get();
  int status = state->platform->application().run_event_loop([state] {
    // The configuration declares no windows, so the setup step comes first.
    AppHandle handle(state->platform->application());
    // An empty setup step yields a default-constructed expected, which holds a value and so counts
    // as success.
    auto done = state->setup ? state->setup(handle) : tl::expected<void, Error>();
    if (!done) {
      // Both prefixes are kept: a setup error with text "x" stops with "Failed to setup app: error
      // encountered during setup hook: x".
      unrecoverable_stop(
          fmt::format("Failed to setup app: {}",
                      fmt::format("error encountered during setup hook: {}", done.error().text)));
    }
  });
  // The loop's status becomes the process's exit status; std::exit does not unwind the stack, so
  // this App and its State are never destroyed.
  std::exit(status);
}

Builder::Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

// Replaces any earlier step; only the last one set runs.
Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::developer_tools(bool enabled) {
  developer_tools_ = enabled;
  return *this;
}

// Rvalue-qualified: the builder's plug-ins and setup step are moved out, so the builder cannot be
// built twice.
tl::expected<App, Error> Builder::build(AppContext context,
                                        const PlatformFactory& make_platform) && {
  auto state = std::make_unique<App::State>();
  auto platform = make_platform(platform_settings(context));
  // A platform failure is returned before anything else is made.
  if (!platform) return tl::unexpected(std::move(platform.error()));
  state->platform = std::move(*platform);
  Platform& backend = *state->platform;
  // The context's permission state is moved into the authority; context.permissions must not be
  // read after this.
  state->authority = std::make_unique<PermissionAuthority>(std::move(context.permissions),
                                                           context.configuration.front_end_address);
  state->setup = std::move(setup_);

  // The application sets no menu of its own: the default menu is installed.
  std::string app_name = backend.application().application_name();
  std::shared_ptr<MenuNode> menu = default_menu(context.package.name, app_name);
  // What pages register goes when their document goes.
  std::shared_ptr<PageCallbackService> callbacks = backend.make_page_callbacks();
  // The page callback service is shared by the menu service, the event bus and the built-in
  // services.
  std::shared_ptr<MenuService> menus = backend.make_menu_service(callbacks);
  menus->show_app_menu(menu);

  BuiltinServices services;
  services.identity = AppIdentity{context.package.name, context.package.version.text(),
                                  context.configuration.identifier, built_bundle_type()};
  services.windows = backend.make_window_service();
  services.webviews = backend.make_webview_service(developer_tools_);
  services.callbacks = callbacks;
  services.events = std::make_shared<EventBus>(callbacks);
  services.app_listeners = std::make_shared<ListenerTable>();
  // Page objects: one table for every web view, dropped page by page.
  auto resources = std::make_shared<ResourceTable>();
  ShellConnection connection;
  // Copied before services is moved into the built-in plug-ins at the loop below.
  connection.events = services.events;
  // Each table is captured by shared pointer, so it lives as long as the backend keeps this
  // callback; a replaced page is dropped from events, then listeners, then page objects.
  connection.page_replaced = [events = services.events, listeners = services.app_listeners,
                              resources](const std::string& webview) {
    events->drop_page(webview);
    listeners->drop_page(webview);
    resources->drop_page(webview);
  };
  services.objects = {resources, backend.make_image_decoder(), menus, menu, app_name};
  // Built-in plug-ins go in first; any registry refusal aborts the build with the registry's error
  // text.
  for (auto& plugin : make_builtin_plugins(std::move(services))) {
    if (auto added = state->plugins.add(std::move(plugin)); !added) {
      return tl::unexpected(Error{std::move(added.error())});
    }
  }
  for (auto& plugin : plugins_) {
    // Checked before adding, so an application plug-in named like a built-in one gets this message
    // rather than the registry's.
    if (is_reserved_plugin_name(plugin->name())) {
      return tl::unexpected(
          Error{fmt::format("plugin name `{}` is reserved by the shell", plugin->name())});
    }
    if (auto added = state->plugins.add(std::move(plugin)); !added) {
      return tl::unexpected(Error{std::move(added.error())});
    }
  }
  // Registry order, built-ins first; the first failing setup stops the build.
  for (const auto& plugin : state->plugins.plugins()) {
    if (auto ready = plugin->setup(); !ready) {
      return tl::unexpected(
          Error{fmt::format("failed to set up plugin {}: {}", plugin->name(), ready.error())});
    }
  }
  // Made only after every plug-in's setup has succeeded.
  state->tasks = std::make_unique<TaskPool>(kWorkerThreads);
  state->calls = std::make_unique<CallDispatcher>(*state->authority, state->plugins, *state->tasks);

  connection.calls = state->calls.get();
  for (const auto& plugin : state->plugins.plugins()) {
    // One page script per plug-in, in registry order.
    connection.page_scripts.emplace_back(plugin->page_script());
  }
  // The connection carries a raw pointer to the dispatcher, which stays valid because State moves
  // into the returned App unchanged.
  backend.connect(std::move(connection));
  return App(std::move(state));
}

}  // namespace lumivex::shell
