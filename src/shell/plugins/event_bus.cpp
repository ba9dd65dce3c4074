/*
 * Keeps page listeners in a ListenerTable and fans each emitted event out through
 * PageCallbackService. listen, unlisten and drop_page edit the table. emit and emit_to ask the
 * table for the matching listeners and pass them to deliver.
 */
#include "shell/plugins/event_bus.h"

#include <string>
#include <utility>

namespace lumivex::shell {

EventBus::EventBus(std::shared_ptr<PageCallbackService> callbacks)
    : callbacks_(std::move(callbacks)) {}

std::uint64_t EventBus::listen(const Caller& caller, std::string event,
                               std::optional<std::string> target, std::uint64_t handler) {
  return listeners_.add(caller, std::move(event), std::move(target), handler);
}

bool EventBus::unlisten(const Caller& caller, std::string_view event, std::uint64_t id) {
  // Removal is keyed by the caller's web view together with the event and the id.
  return listeners_.remove(caller.webview, event, id);
}

void EventBus::emit(std::string_view event, const nlohmann::json& payload) {
  deliver(event, listeners_.of(event), payload);
}

void EventBus::emit_to(std::string_view target, std::string_view event,
                       const nlohmann::json& payload) {
  deliver(event, listeners_.of(event, target), payload);
}

void EventBus::drop_page(const std::string& webview) { listeners_.drop_page(webview); }

void EventBus::deliver(std::string_view event, const std::vector<const Listener*>& listeners,
                       const nlohmann::json& payload) {
  // With no callback service, or with no listeners, nothing is converted or sent.
  if (!callbacks_ || listeners.empty()) return;
  // Written once for all listeners.
  auto shared = std::make_shared<const PageEvent>(
      PageEvent{page_value_text(std::string(event)), page_value_text(payload)});
  for (const Listener* listener : listeners) {
    callbacks_->call_listener(listener->registrant, listener->handler, shared, listener->id);
  }
}

}  // namespace lumivex::shell
