#include "main/startup.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/os_error.h"
#include "base/thread.h"
#include "ingest/companion.h"
#include "main/app_context.h"
#include "main/main_window.h"
#include "shell/app.h"
#include "shell/gtk/platform-gtk.h"
#include "shell/plugins/shell_plugin.h"

namespace lumivex::app {

void run_application(const StartSettings& settings) {
  // 1. The companion, detached at once: nothing ever joins or stops it.
  auto companion = spawn_thread({}, [companion = settings.companion] {
    if (companion) {
      ingest::run_ingest_companion(*companion);
    } else {
      ingest::run_ingest_companion();
    }
  });
  if (!companion) {
    unrecoverable_stop(fmt::format("failed to spawn thread: {}", os_error_text(companion.error())));
  }
  companion->detach();

  // 2-4. The builder with its defaults, the shell plug-in and the setup step.
  shell::Builder builder;
  builder.plugin(shell::make_shell_plugin({settings.opener_program}));
  builder.developer_tools(settings.developer_tools);
  if (settings.front_end_address) {
    builder.setup([address = *settings.front_end_address](shell::AppHandle& app) {
      return create_main_window_at(app, address);
    });
  } else {
    builder.setup(create_main_window);
  }

  // 5. The application context, built on its own thread and joined at once.
  std::optional<shell::AppContext> context;
  auto context_thread = spawn_thread(
      {CONTEXT_THREAD_NAME, CONTEXT_THREAD_STACK_SIZE},
      [&context, address = settings.front_end_address] {
        context.emplace(address ? build_app_context_for(*address, {}) : build_app_context({}));
      });
  if (!context_thread) {
    unrecoverable_stop(fmt::format("unable to create thread with 8MiB stack: {}",
                                   os_error_text(context_thread.error())));
  }
  context_thread->join();

  // 6-7. Build on the main thread, then hand the thread to the event loop.
  auto app = std::move(builder).build(std::move(*context), shell::make_gtk_platform);
  if (!app) unrecoverable_stop(fmt::format("error while running Lumivex: {}", app.error().text));
  app->run();
}

}  // namespace lumivex::app
