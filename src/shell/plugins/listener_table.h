// The listeners that pages register by name with a callback number: the
// event plug-in's and the application's. Each gets an id unique in the
// process; listeners are kept in listening order until removed or until the
// document of the web view that registered them goes. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.h"

namespace lumivex::shell {

struct Listener {
  std::uint64_t id = 0;
  std::string event;
  std::optional<std::string> target;  // a window or web-view label; none: any
  std::uint64_t handler = 0;          // the page's callback number
  Caller registrant;
};

class ListenerTable {
 public:
  std::uint64_t add(const Caller& registrant, std::string event, std::optional<std::string> target,
                    std::uint64_t handler);
  // Removes listener `id` of `event` that web view `webview` registered;
  // false when it has none such.
  bool remove(const std::string& webview, std::string_view event, std::uint64_t id);
  // Drops every listener that web view `webview` registered.
  void drop_page(const std::string& webview);
  // The listeners of `event`, in listening order.
  std::vector<Listener> of(std::string_view event) const;
  // Those of them whose target is none or `target`.
  std::vector<Listener> of(std::string_view event, std::string_view target) const;

 private:
  std::vector<Listener> listeners_;  // ascending ids: listening order
  std::uint64_t next_id_ = 1;
};

}  // namespace lumivex::shell
