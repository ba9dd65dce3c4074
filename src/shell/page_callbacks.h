// Calling back into a page: a page registers a function with
// window.__LUMIVEX_INTERNALS__.callback(fn), which returns its number, and
// hands that number to a command (an event handler, a menu item's handler).
// Native code later calls the number with a JSON value in the web view and
// document that registered it. A callback whose page has gone (reload,
// navigation) is dropped, never called into the new document.
//
// call() may be called from any thread; the call itself happens on the main
// thread. page_value_text() is pure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace lumivex::shell {

// `value` as the page gets it: compact JSON text, on one line (every control
// character escaped), ill-formed UTF-8 replaced rather than sent.
std::string page_value_text(const nlohmann::json& value);

// An event as its listeners get it, written once for all of them: each
// listener's callback gets its own {"event": name, "id": its listener id,
// "payload": payload}.
struct PageEvent {
  std::string name;     // as page_value_text() writes it
  std::string payload;  // as page_value_text() writes it
};

class PageCallbackService {
 public:
  virtual ~PageCallbackService() = default;
  // Calls callback `id` of the page that `registrant` (the caller of the
  // command that was handed the number) belongs to.
  virtual void call(const Caller& registrant, std::uint64_t id, nlohmann::json value) = 0;
  // Calls callback `id` as listener `listener` of `event`.
  virtual void call_listener(const Caller& registrant, std::uint64_t id,
                             std::shared_ptr<const PageEvent> event, std::uint64_t listener) = 0;
};

}  // namespace lumivex::shell
