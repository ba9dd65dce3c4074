#include "shell/app.h"

#include <utility>

#include <fmt/format.h>

#include "base/fatal.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "shell/plugins/builtin_plugins.h"
#include "shell/plugins/event_bus.h"

namespace lumivex::shell {
namespace {

constexpr std::size_t kWorkerThreads = 4;

}  // namespace

App::App(std::unique_ptr<AppState> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() { return AppHandle(*state_); }

void App::run() {
  AppState* state = state_.get();
  platform::run_event_loop(*state, [state] {
    // The configuration declares no windows, so the setup step comes first.
    AppHandle handle(*state);
    auto done = state->setup ? state->setup(handle) : tl::expected<void, Error>();
    if (!done) {
      unrecoverable_stop(
          fmt::format("Failed to setup app: {}",
                      fmt::format("error encountered during setup hook: {}", done.error().text)));
    }
  });
}

Builder::Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::developer_tools(bool enabled) {
  developer_tools_ = enabled;
  return *this;
}

tl::expected<App, Error> Builder::build(AppContext context) && {
  auto state = std::make_unique<AppState>();
  state->context = std::move(context);
  if (auto created = platform::create_application(*state); !created) {
    return tl::unexpected(std::move(created.error()));
  }
  state->authority = std::make_unique<PermissionAuthority>(
      std::move(state->context.permissions), state->context.configuration.front_end_address);
  state->setup = std::move(setup_);

  // The application sets no menu of its own: the default menu is installed.
  state->menu = default_menu(state->context.package.name, platform::application_name(*state));
  if (auto installed = platform::install_menu(*state); !installed) {
    return tl::unexpected(std::move(installed.error()));
  }

  BuiltinServices services;
  services.identity =
      AppIdentity{state->context.package.name, state->context.package.version.text(),
                  state->context.configuration.identifier, built_bundle_type()};
  services.windows = platform::make_window_service(*state);
  services.webviews = platform::make_webview_service(*state, developer_tools_);
  // What pages register goes when their document goes.
  services.callbacks = platform::make_page_callbacks(*state);
  services.events = std::make_shared<EventBus>(services.callbacks);
  services.app_listeners = std::make_shared<ListenerTable>();
  state->events = services.events;
  state->page_replaced.push_back(
      [events = services.events, listeners = services.app_listeners](const std::string& webview) {
        events->drop_page(webview);
        listeners->drop_page(webview);
      });
  // Page objects: one table for every web view, dropped page by page.
  auto resources = std::make_shared<ResourceTable>();
  state->page_replaced.push_back(
      [resources](const std::string& webview) { resources->drop_page(webview); });
  services.objects = {resources, make_platform_image_decoder(),
                      platform::make_menu_platform(*state, services.callbacks), state->menu,
                      platform::application_name(*state)};
  for (auto& plugin : make_builtin_plugins(std::move(services))) {
    if (auto added = state->plugins.add(std::move(plugin)); !added) {
      return tl::unexpected(Error{std::move(added.error())});
    }
  }
  for (auto& plugin : plugins_) {
    if (is_reserved_plugin_name(plugin->name())) {
      return tl::unexpected(
          Error{fmt::format("plugin name `{}` is reserved by the shell", plugin->name())});
    }
    if (auto added = state->plugins.add(std::move(plugin)); !added) {
      return tl::unexpected(Error{std::move(added.error())});
    }
  }
  for (const auto& plugin : state->plugins.plugins()) {
    if (auto ready = plugin->setup(); !ready) {
      return tl::unexpected(
          Error{fmt::format("failed to set up plugin {}: {}", plugin->name(), ready.error())});
    }
  }
  state->tasks = std::make_unique<TaskPool>(kWorkerThreads);
  return App(std::move(state));
}

}  // namespace lumivex::shell
