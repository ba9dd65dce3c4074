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
// call's outcome as "ok:<JSON>" or "err:<text>"; reportRaw() reports the
// answer to a call made without the bridge's script.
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
// The "<origin>\n<seal>" of this frame, as the relay hands it to the
// bridge's script.
function frameSeal() {
  return new Promise(function (resolve) {
    window.addEventListener("lumivex-bridge-seal", function (event) { resolve(event.detail); },
                            {capture: true, once: true});
    window.dispatchEvent(new Event("lumivex-bridge-seal-request"));
  });
}
// A call posted to the bridge's handler without the bridge's script, as a
// page script can: `sealed` ("<origin>\n<seal>", by default this frame's),
// the identifier as the bridge sends it (percent-encoded) and the JSON
// arguments, to the handler of `target` (the page's own window by default).
// Resolves with the answer's value or error text, or rejects with the
// exception that stopped the call.
function rawCall(identifier, body, sealed, target) {
  return Promise.resolve(sealed === undefined ? frameSeal() : sealed).then(function (prefix) {
    var handler = (target || window).webkit.messageHandlers.lumivex;
    return handler.postMessage(prefix + "\n" + identifier + "\n=" + body);
  }).then(function (text) { return JSON.parse(text.slice(1)); });
}
// Reports rawCall()'s outcome: the answer, or "blocked:" and the name of
// the exception that stopped the dispatch.
function reportRaw(key, identifier, body, sealed, target) {
  return rawCall(identifier, body, sealed, target).then(
      function (value) { return report(key, value); },
      function (error) { return report(key, "blocked:" + error.name); });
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
