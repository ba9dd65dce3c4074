// Calling back into a page: a page registers a function with
// window.__LUMIVEX_INTERNALS__.callback(fn), which returns its number, and
// hands that number to a command (an event handler, a menu item's handler).
// Native code later calls the number with a JSON value in the web view and
// document that registered it. A callback whose page has gone (reload,
// navigation) is dropped, never called into the new document.
//
// call() may be called from any thread; the call itself happens on the main
// thread.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace lumivex::shell {

class PageCallbacks {
 public:
  virtual ~PageCallbacks() = default;
  // Calls callback `id` of the page that `registrant` (the caller of the
  // command that was handed the number) belongs to.
  virtual void call(const Caller& registrant, std::uint64_t id, nlohmann::json value) = 0;
};

}  // namespace lumivex::shell
