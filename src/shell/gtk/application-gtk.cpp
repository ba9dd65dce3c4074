#include <cstdlib>
#include <functional>

#include "shell/platform.h"
#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {
namespace platform {

tl::expected<void, Error> create_application(AppState& state) {
  // No process arguments are handed over: the application reads none.
  if (!gtk_init_check(nullptr, nullptr)) {
    return tl::unexpected(Error{"failed to initialize GTK: cannot open the display"});
  }
  // The product name stands for the bundle name that macOS would report.
  g_set_application_name(state.context.configuration.product_name.c_str());
  auto* platform = new PlatformState();  // lives until the process ends
  platform->app = &state;
  state.platform = platform;
  return {};
}

std::string application_name(const AppState&) {
  const char* name = g_get_application_name();
  return name != nullptr ? name : "";
}

void run_event_loop(AppState& state, std::function<void()> on_ready) {
  post_to_main_thread(std::move(on_ready));
  gtk_main();
  std::exit(state.platform->exit_code);
}

void post_to_main_thread(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace platform

namespace gtk_backend {

void quit_event_loop(PlatformState& platform, int code) {
  platform.exit_code = code;
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
