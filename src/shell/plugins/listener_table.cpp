/*
 * Keeps listeners in a vector in insertion order, with ids from a counter starting at 1, so the
 * vector stays sorted by id. Lookups and removals are linear scans, and both of overloads return
 * copies.
 */
#include "shell/plugins/listener_table.h"

#include <algorithm>
#include <utility>

namespace lumivex::shell {

std::uint64_t ListenerTable::add(const Caller& registrant, std::string event,
                                 std::optional<std::string> target, std::uint64_t handler) {
  // Ids come from a counter that only grows, so an id is not handed out again by this table, even
  // after removal.
  std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(target), handler, registrant});
  return id;
}

bool ListenerTable::remove(const std::string& webview, std::string_view event, std::uint64_t id) {
  auto found = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& listener) {
    // All three must match, so an id alone does not remove another web view's listener or one
    // registered under a different event; no match returns false.
    return listener.id == id && listener.event == event && listener.registrant.webview == webview;
  });
  if (found == listeners_.end()) return false;
  listeners_.erase(found);
  return true;
}

void ListenerTable::drop_page(const std::string& webview) {
  std::erase_if(listeners_,
                [&](const Listener& listener) { return listener.registrant.webview == webview; });
}

std::vector<Listener> ListenerTable::of(std::string_view event) const {
  std::vector<Listener> found;
  for (const auto& listener : listeners_) {
    if (listener.event == event) found.push_back(listener);
  }
  return found;
}

std::vector<Listener> ListenerTable::of(std::string_view event, std::string_view target) const {
  std::vector<Listener> found;
  for (const auto& listener : listeners_) {
    // A listener without a target matches every target; one with a target matches only that exact
    // label.
    if (listener.event == event && (!listener.target || *listener.target == target)) {
      found.push_back(listener);
    }
  }
  return found;
}

}  // namespace lumivex::shell
