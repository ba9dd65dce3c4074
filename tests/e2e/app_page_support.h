// Test support for the end-to-end tests whose pages come from PageServer:
// the script that every test page starts with, and closing the window as a
// user would. Use from one test thread.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "e2e/app_process.h"
#include "e2e/app_x11.h"

namespace lumivex::test {

// report(key, value) POSTs "key=value" to the page server's /report;
// invoke() calls a command through the bridge; reportCall() reports a
// call's outcome as "ok:<JSON>" or "err:<text>"; reportRaw() reports what
// becomes of a call posted without the bridge's script.
inline constexpr const char* PAGE_REPORT_SCRIPT = R"JS(
<script>
function report(key, value) {
  return fetch("/report", {method: "POST", body: key + "=" + value});
}
function invoke(identifier, args) {
  return window.__LUMIVEX_INTERNALS__.invoke(identifier, args);
}
function reportCall(key, identifier, args) {
  return invoke(identifier, args).then(
      function (value) { return report(key, "ok:" + JSON.stringify(value)); },
      function (error) { return report(key, "err:" + error); });
}
// A call posted straight to the bridge's message handler of `target` (the
// page's own window by default), without the bridge's script, as a page
// script might try. Resolves with the answer's value or error text, or
// rejects with the exception that stopped it.
function rawCall(identifier, body, target) {
  return Promise.resolve().then(function () {
    var handler = (target || window).webkit.messageHandlers.lumivex;
    return handler.postMessage("null\n\n" + identifier + "\n=" + body);
  }).then(function (text) { return JSON.parse(text.slice(1)); });
}
// Reports rawCall()'s outcome: the answer, or "blocked:" and what stopped
// the call (the exception's name, or its message for a plain Error).
function reportRaw(key, identifier, body, target) {
  return rawCall(identifier, body, target).then(
      function (value) { return report(key, value); },
      function (error) {
        return report(key, "blocked:" + (error.name === "Error" ? error.message : error.name));
      });
}
</script>
)JS";

// Closes the one "Lumivex" window of `display` and expects the application
// to end with exit status 0.
inline void close_and_expect_status_zero(const std::string& display, GuiProcess& app) {
  using namespace std::chrono_literals;
  X11Client x11(display);
  auto windows = x11.wait_for_windows("Lumivex", 1, 20s);
  ASSERT_EQ(windows.size(), 1u);
  x11.request_close(windows[0]);
  auto status = app.wait_for_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.stderr_text();
}

}  // namespace lumivex::test
