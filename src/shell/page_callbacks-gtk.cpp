#include <memory>
#include <string>

#include "shell/page_call_queue.h"
#include "shell/platform.h"
#include "shell/platform/page_callbacks.h"
#include "shell/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

// Runs every queued call: one script per web view, evaluated in its main
// frame. A web view that has gone takes its calls with it.
void run_queued(PlatformState& platform, PageCallQueue& queue) {
  for (const auto& batch : queue.take()) {
    for (const WindowRecord* record : platform.windows) {
      if (record->label != batch.webview) continue;
      std::string script = page_call_script(batch.calls);
      webkit_web_view_evaluate_javascript(record->webview, script.data(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      break;
    }
  }
}

// Calls are queued and run in batches from the main loop, so that a burst of
// calls (an event with many listeners) costs the page one script.
class GtkPageCallbacks final : public PageCallbacks {
 public:
  explicit GtkPageCallbacks(PlatformState& platform) : platform_(&platform) {}

  void call(const Caller& registrant, std::uint64_t id, nlohmann::json value) override {
    if (!queue_->add(registrant.webview, {id, std::move(value)})) return;
    platform::post_to_main_thread(
        [platform = platform_, queue = queue_] { run_queued(*platform, *queue); });
  }

  std::shared_ptr<PageCallQueue> queue() const { return queue_; }

 private:
  PlatformState* platform_;  // lives until the process ends
  std::shared_ptr<PageCallQueue> queue_ = std::make_shared<PageCallQueue>();
};

}  // namespace

namespace platform {

std::shared_ptr<PageCallbacks> make_page_callbacks(AppState& state) {
  auto callbacks = std::make_shared<GtkPageCallbacks>(*state.platform);
  state.platform->page_calls = callbacks->queue();
  state.platform->run_page_calls = [platform = state.platform, queue = callbacks->queue()] {
    run_queued(*platform, *queue);
  };
  state.page_replaced.push_back(
      [queue = callbacks->queue()](const std::string& webview) { queue->drop(webview); });
  return callbacks;
}

}  // namespace platform
}  // namespace lumivex::shell
