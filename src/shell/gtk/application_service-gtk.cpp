// The application service on GTK: the name GLib reports, windows made by
// window_creation-gtk.cpp, and GTK's main loop.
#include <functional>
#include <memory>

#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

// Implements ApplicationService over a PlatformState that it refers to but does not own; window
// creation goes through gtk_backend.
class GtkApplicationService final : public ApplicationService {
 public:
  explicit GtkApplicationService(PlatformState& platform) : platform_(platform) {}

  std::string application_name() override {
    const char* name = g_get_application_name();
    return name != nullptr ? name : "";
  }

  tl::expected<void, Error> create_window(const WindowSettings& settings) override {
    return gtk_backend::create_window(platform_, settings);
  }

  // on_ready is queued as an idle task, so it runs from inside gtk_main once the loop has started.
  // The result is the exit code that quit_event_loop stored.
  int run_event_loop(std::function<void()> on_ready) override {
    gtk_backend::post_to_main_thread(std::move(on_ready));
    gtk_main();
    return platform_.exit_code;
  }

 private:
  PlatformState& platform_;
};

}  // namespace

std::unique_ptr<ApplicationService> make_gtk_application_service(PlatformState& platform) {
  return std::make_unique<GtkApplicationService>(platform);
}

namespace gtk_backend {

void post_to_main_thread(std::function<void()> task) {
  // GLib keeps only a pointer, so the task is moved to the heap; the destroy callback deletes it
  // once the source is removed.
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes each posted task run exactly once.
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void quit_event_loop(PlatformState& platform, int code) {
  platform.exit_code = code;
  // gtk_main_quit is called only while a loop runs; with no loop running, only the exit code is
  // recorded.
  if (gtk_main_level() > 0) gtk_main_quit();
}

WindowRecord* find_window(const PlatformState& platform, std::string_view label) {
  for (WindowRecord* record : platform.windows) {
    if (record->label == label) return record;
  }
  return nullptr;
}

}  // namespace gtk_backend
}  // namespace lumivex::shell
