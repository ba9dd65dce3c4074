// The page events of the shell: listeners registered by name (with an
// optional target) and events emitted to all of them or to those of one
// target, from pages (the event plug-in) and from the shell itself (window
// events). Each listener's handler is called through PageCallbackService with
// {"event": name, "id": listener id, "payload": payload}, every listener of
// an event in listening order, each once. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/page_callbacks.h"
#include "shell/plugins/listener_table.h"

namespace lumivex::shell {

class EventBus {
 public:
  // Without callbacks (a shell built for tests of other plug-ins) events
  // reach no page.
  explicit EventBus(std::shared_ptr<PageCallbackService> callbacks);

  std::uint64_t listen(const Caller& caller, std::string event, std::optional<std::string> target,
                       std::uint64_t handler);
  // Removes the caller's own listener; false when it has none such.
  bool unlisten(const Caller& caller, std::string_view event, std::uint64_t id);
  // To every listener of `event`.
  void emit(std::string_view event, const nlohmann::json& payload);
  // To the listeners of `event` whose target is `target` or none.
  void emit_to(std::string_view target, std::string_view event, const nlohmann::json& payload);
  // The document of web view `webview` went: its listeners go with it.
  void drop_page(const std::string& webview);

 private:
  void deliver(std::string_view event, const std::vector<const Listener*>& listeners,
               const nlohmann::json& payload);

  std::shared_ptr<PageCallbackService> callbacks_;
  ListenerTable listeners_;
};

}  // namespace lumivex::shell
