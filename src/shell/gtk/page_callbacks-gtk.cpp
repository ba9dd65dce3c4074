#include <memory>
#include <string>

#include "shell/gtk/platform_state-gtk.h"
#include "shell/page_call_queue.h"

namespace lumivex::shell {
namespace gtk_backend {

// A web view that has gone takes its calls with it.
void run_page_calls(PlatformState& platform) {
  if (!platform.page_calls) return;
  for (const auto& batch : platform.page_calls->take()) {
    const WindowRecord* record = find_window(platform, batch.webview);
    if (record == nullptr) continue;
    std::string script = page_call_script(batch.calls);
    webkit_web_view_evaluate_javascript(record->webview, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

}  // namespace gtk_backend

namespace {

// Calls are queued and run in batches from the main loop, so that a burst of
// calls (an event with many listeners) costs the page one script.
class GtkPageCallbacks final : public PageCallbackService {
 public:
  explicit GtkPageCallbacks(PlatformState& platform) : platform_(&platform) {}

  void call(const Caller& registrant, std::uint64_t id, nlohmann::json value) override {
    queue(registrant, {id, page_value_text(value), nullptr, 0});
  }

  void call_listener(const Caller& registrant, std::uint64_t id,
                     std::shared_ptr<const PageEvent> event, std::uint64_t listener) override {
    queue(registrant, {id, {}, std::move(event), listener});
  }

  std::shared_ptr<PageCallQueue> queue() const { return queue_; }

 private:
  void queue(const Caller& registrant, PageCall call) {
    if (!queue_->add(registrant.webview, std::move(call))) return;
    gtk_backend::post_to_main_thread(
        [platform = platform_] { gtk_backend::run_page_calls(*platform); });
  }

  PlatformState* platform_;  // lives until the process ends
  std::shared_ptr<PageCallQueue> queue_ = std::make_shared<PageCallQueue>();
};

}  // namespace

std::shared_ptr<PageCallbackService> make_gtk_page_callback_service(PlatformState& platform) {
  auto callbacks = std::make_shared<GtkPageCallbacks>(platform);
  // A replaced page's queued calls are dropped with it (window_creation-gtk.cpp).
  platform.page_calls = callbacks->queue();
  return callbacks;
}
}  // namespace lumivex::shell
