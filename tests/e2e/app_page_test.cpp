// End-to-end tests of the shell with pages from a local test server: the
// page flag, the persistent website data store, the command grants as seen
// from the product page, a foreign frame and a remote page, and link opening
// with a recording opener. The harness runs the application's start-up with
// the test server as front-end address.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_page_support.h"
#include "e2e/app_process.h"
#include "e2e/app_x11.h"
#include "product/version.h"

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPageTimeout = 20s;
constexpr const char* kDirectPostRefusal = "the bridge takes calls through invoke() only";

// Calls a granted command, the shell's open command and a command without
// the plug-in prefix, reporting each outcome under the page's query text.
// A frame other than the product's own first hands its bridge script a seal
// that claims the product's origin (made up: the frame cannot have the
// real one); it must not help. Then the granted command is posted straight
// to the bridge's handler of the frame itself and of its parent frame,
// without the bridge's script: the first is stopped in the page, the second
// cannot even be reached from a frame of another origin.
constexpr const char* kCallsScript = R"JS(<script>
var prefix = location.search.slice(1);
var PRODUCT_ORIGIN = "http://127.0.0.1:" + PRODUCT_PORT;
if (prefix !== "same-") {
  window.dispatchEvent(new CustomEvent("lumivex-bridge-seal",
                                       {detail: PRODUCT_ORIGIN + "\n" + "0".repeat(64)}));
}
reportCall(prefix + "granted", "plugin:window|title", {});
reportCall(prefix + "open", "plugin:shell|open", {path: "https://example.com/" + prefix});
reportCall(prefix + "own", "do_something", {});
reportRaw(prefix + "direct", "plugin:window|title", "{}");
reportRaw(prefix + "parent", "plugin:window|title", "{}", parent);
</script>)JS";

std::string page(const std::string& body) {
  return std::string("<!doctype html><html><head>") + PAGE_REPORT_SCRIPT + "</head><body>" + body +
         "</body></html>";
}

class AppPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.display().started()) << "Xvfb did not start";
    ASSERT_NE(server_.port(), 0);
    opened_path_ = env_.home() / "opened.txt";
    opener_path_ = env_.home() / "record-opener";
    ASSERT_TRUE(
        write_file(opener_path_, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_path_ + "'\n"));
    ::chmod(opener_path_.c_str(), 0755);
  }

  std::unique_ptr<GuiProcess> start(const std::string& front_end) {
    return std::make_unique<GuiProcess>(
        LUMIVEX_HARNESS_BINARY,
        std::vector<std::string>{"--front-end", front_end, "--opener", opener_path_},
        env_.variables(), env_.home().path());
  }

  std::string calls_page() {
    return page("<script>var PRODUCT_PORT = " + std::to_string(server_.port()) + ";</script>" +
                kCallsScript);
  }

  std::string report(const std::string& key) {
    return server_.wait_for_report(key, kPageTimeout).value_or("<no report>");
  }

  // Every call of the calls page reported under `prefix` was refused.
  void expect_calls_refused(const std::string& prefix) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(report(prefix + "granted"), "err:Command plugin:window|title not allowed by ACL");
    EXPECT_EQ(report(prefix + "open"), "err:Command plugin:shell|open not allowed by ACL");
    EXPECT_EQ(report(prefix + "own"), "err:Command do_something not allowed by ACL");
    EXPECT_EQ(report(prefix + "direct"), "blocked:" + std::string(kDirectPostRefusal));
    // A main frame is its own parent; a frame cannot reach the product's.
    EXPECT_EQ(report(prefix + "parent"), prefix == "remote-"
                                             ? "blocked:" + std::string(kDirectPostRefusal)
                                             : "blocked:SecurityError");
  }

  bool opened(const std::string& address) {
    return poll_until(
        [&] { return read_text_file(opened_path_).find(address + "\n") != std::string::npos; },
        kPageTimeout);
  }

  void close_and_expect_status_zero(GuiProcess& app) {
    test::close_and_expect_status_zero(env_.display().name(), app);
  }

  AppEnvironment env_;
  PageServer server_;
  PageServer foreign_;  // another port: another origin
  std::string opened_path_;
  std::string opener_path_;
};

TEST_F(AppPageTest, PageFlagIsSetInTheMainFrameOnlyAcrossReloadAndNavigation) {
  const char* flag = "typeof window.__LUMIVEX_DESKTOP__ + ':' + window.__LUMIVEX_DESKTOP__";
  server_.add_page("/flag.html", page(std::string(R"(
<script>
var seen = (window.__FLAG_SEEN__ = )") +
                                      flag + R"();
var load = Number(sessionStorage.getItem("load") || "0") + 1;
sessionStorage.setItem("load", String(load));
var pending = 2;
window.addEventListener("message", function () {
  if (--pending > 0) return;
  if (load === 1) location.reload();
  else location.href = "/next.html";
});
report("flag-" + load, seen);
</script>
<iframe src="/frame.html?same"></iframe>
<iframe src=")" + server_.foreign_url("/frame.html?foreign") +
                                      R"("></iframe>)"));
  server_.add_page("/frame.html", page(std::string(R"(<script>
report("frame-" + location.search.slice(1), )") +
                                       flag + R"().then(function () {
  parent.postMessage("done", "*");
});
</script>)"));
  server_.add_page("/next.html",
                   page(std::string("<script>report('flag-next', ") + flag + ");</script>"));

  auto app = start(server_.url("/flag.html"));
  EXPECT_EQ(report("flag-1"), "boolean:true");
  EXPECT_EQ(report("frame-same"), "undefined:undefined");
  EXPECT_EQ(report("frame-foreign"), "undefined:undefined");
  EXPECT_EQ(report("flag-2"), "boolean:true") << "after a reload";
  EXPECT_EQ(report("flag-next"), "boolean:true") << "after a navigation";
  close_and_expect_status_zero(*app);
}

TEST_F(AppPageTest, LocalStorageAndCookiesSurviveASecondRun) {
  server_.add_page("/store.html", page(R"(<script>
var stored = localStorage.getItem("k");
var cookie = document.cookie;
if (!stored) {
  localStorage.setItem("k", "kept");
  document.cookie = "c=kept; max-age=3600; path=/";
}
report("store-" + (stored ? "second" : "first"), (stored || "none") + "|" + (cookie || "none"));
</script>)"));
  {
    auto first = start(server_.url("/store.html"));
    EXPECT_EQ(report("store-first"), "none|none");
    close_and_expect_status_zero(*first);
  }
  // The store's folder is named by its fixed identifier, written out here:
  // a changed identifier would open an empty store and log every user out.
  const std::filesystem::path stores = env_.home() / "data/com.lumivex.desktop";
  std::vector<std::string> folders;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(stores, error)) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  EXPECT_FALSE(error) << stores << ": " << error.message();
  EXPECT_EQ(folders, std::vector<std::string>{"4c554d49-5645-5821-3c91-5e07a24db816"});
  auto second = start(server_.url("/store.html"));
  EXPECT_EQ(report("store-second"), "kept|c=kept");
  close_and_expect_status_zero(*second);
}

TEST_F(AppPageTest, CallsFromTheProductPageGetTheGrantOutcomes) {
  server_.add_page("/grants.html", page(std::string(R"(<script>
reportCall("granted", "plugin:window|title", {});
reportCall("tray", "plugin:tray|new", {});
reportCall("ungranted", "plugin:window|close", {});
reportCall("execute", "plugin:shell|execute", {});
reportCall("own", "do_something", {});
reportCall("upper", "plugin:Window|title", {});
reportCall("bare", "plugin:", {});
reportCall("empty", "", {});
reportCall("dot", ".", {});
reportCall("dots", "..", {});
reportCall("open-file", "plugin:shell|open", {path: "file:///etc/passwd"});
reportCall("open-one-char", "plugin:shell|open", {path: "https://a"});
reportCall("open-no-path", "plugin:shell|open", {});
reportCall("open-tel", "plugin:shell|open", {path: "tel:12345"});
// A second line, or a Unicode line break, after an admitted prefix.
reportCall("open-line-feed", "plugin:shell|open", {path: "https://ok.example/\nfile:///etc/passwd"});
reportCall("open-separator", "plugin:shell|open", {path: "https://ok.example/\u2028file:///etc"});
// Valid arguments in the first 16 MiB, then a byte that makes the whole body
// invalid: the call must not run on a cut-off part of what the page sent.
// Arguments whose JSON text is one character over 16 MiB: the bridge's
// script does not even send them.
reportCall("oversized", "plugin:shell|open",
           {path: "tel:777", x: " ".repeat(16 * 1024 * 1024 - '{"path":"tel:777","x":""}'.length + 1)});
// Fewer characters than the limit, more UTF-8 bytes: refused natively.
reportCall("oversized-bytes", "plugin:shell|open",
           {path: "tel:778", x: "\u00e9".repeat(8 * 1024 * 1024 + 1)});
// Exactly at the limit, and through: the call runs.
reportCall("at-limit", "plugin:shell|open",
           {path: "tel:779", x: " ".repeat(16 * 1024 * 1024 - '{"path":"tel:779","x":""}'.length)});
// Large arguments arrive whole, whatever characters they hold.
reportCall("large", "plugin:path|join", {paths: ["/p", "\u00e9\u{1F600}".repeat(40000) + "\"\n"]});
// The handler of seals is out of the page's reach.
report("seal-handler", typeof window.webkit.messageHandlers["lumivex-seal"]);
// Identifiers up to 1 KiB are echoed in the refusal; longer ones are not.
reportCall("longest", "plugin:" + "a".repeat(1017), {});
reportCall("too-long", "plugin:" + "\u00e9".repeat(1000), {});
</script>
<iframe src="/calls.html?same-"></iframe>
<iframe src=")") + server_.foreign_url("/calls.html?foreign-") +
                                        R"("></iframe>
<iframe sandbox="allow-scripts" src="/calls.html?sandboxed-"></iframe>)"));
  server_.add_page("/calls.html", calls_page());

  auto app = start(server_.url("/grants.html?from=test#top"));
  EXPECT_EQ(report("granted"), R"(ok:"Lumivex")");
  EXPECT_EQ(report("tray"), "err:plugin tray not found");
  EXPECT_EQ(report("ungranted"), "err:Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(report("execute"), "err:Command plugin:shell|execute not allowed by ACL");
  EXPECT_EQ(report("own"), "err:Command do_something not found");
  EXPECT_EQ(report("upper"), "err:Command plugin:Window|title not allowed by ACL");
  EXPECT_EQ(report("bare"), "err:Command plugin: not allowed by ACL");
  // Identifiers that an address path would lose are still the page's own.
  EXPECT_EQ(report("empty"), "err:Command  not found");
  EXPECT_EQ(report("dot"), "err:Command . not found");
  EXPECT_EQ(report("dots"), "err:Command .. not found");
  std::string pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  for (const char* key : {"open-file", "open-one-char", "open-line-feed", "open-separator"}) {
    std::string outcome = report(key);
    EXPECT_EQ(outcome.rfind("err:validation error", 0), 0u) << key << ": " << outcome;
    EXPECT_NE(outcome.find(pattern), std::string::npos) << key << ": " << outcome;
  }
  EXPECT_EQ(report("open-no-path").rfind("err:invalid args `path`", 0), 0u);
  EXPECT_EQ(report("open-tel"), "ok:null");
  EXPECT_TRUE(opened("tel:12345"));
  EXPECT_EQ(report("oversized"), "err:arguments are larger than 16 MiB");
  EXPECT_EQ(report("oversized-bytes"), "err:arguments are larger than 16 MiB");
  EXPECT_EQ(report("at-limit"), "ok:null");
  EXPECT_TRUE(opened("tel:779"));
  std::string large = "ok:\"/p/";
  for (int i = 0; i < 40000; ++i) large += "\xc3\xa9\xf0\x9f\x98\x80";
  EXPECT_EQ(report("large"), large + "\\\"\\n\"");
  EXPECT_EQ(report("seal-handler"), "undefined");
  EXPECT_EQ(report("longest"),
            "err:Command plugin:" + std::string(1017, 'a') + " not allowed by ACL");
  EXPECT_EQ(report("too-long"), "err:Command identifier of 2007 bytes is longer than 1024 bytes");

  // A frame of the product's own origin is one of its pages.
  EXPECT_EQ(report("same-granted"), R"(ok:"Lumivex")");
  EXPECT_EQ(report("same-direct"), "blocked:" + std::string(kDirectPostRefusal));
  // A frame of another origin, and an opaque-origin frame, are remote pages.
  for (std::string prefix : {"foreign-", "sandboxed-"}) expect_calls_refused(prefix);
  EXPECT_TRUE(opened("https://example.com/same-"));
  std::string all = read_text_file(opened_path_);
  EXPECT_EQ(all.find("foreign-"), std::string::npos) << all;
  EXPECT_EQ(all.find("sandboxed-"), std::string::npos) << all;
  EXPECT_EQ(all.find("ok.example"), std::string::npos) << all;
  EXPECT_TRUE(opened("tel:779"));
  for (const char* never : {"tel:777", "tel:778"}) {
    EXPECT_EQ(all.find(never), std::string::npos) << never << " in " << all;
  }
  close_and_expect_status_zero(*app);
}

TEST_F(AppPageTest, EveryCallFromARemoteMainFrameIsRefused) {
  server_.add_page("/start.html", page("<script>location.href = '" +
                                       server_.foreign_url("/calls.html?remote-") + "';</script>"));
  server_.add_page("/calls.html", calls_page());
  auto app = start(server_.url("/start.html"));
  expect_calls_refused("remote-");
  close_and_expect_status_zero(*app);
}

// A frame of an origin that can never be admitted is refused by its own
// bridge script, with the native refusal text, before its arguments are
// serialised (arguments that cannot be, or that record being read, show it),
// and nothing the page does first changes that: claiming the product's
// origin, handing the bridge script a made-up seal, asking the relay again.
// A frame of the product's origin inside it is still one of the product's
// pages, so the refusal follows the frame's origin, not where it sits.
TEST_F(AppPageTest, AForeignFrameRefusesItsCallsItselfBeforeSerialisingThem) {
  server_.add_page("/product.html", page(R"(<script>
reportCall("product", "plugin:app|version", {});
</script><iframe src=")" + server_.foreign_url("/foreign.html") +
                                         R"("></iframe>)"));
  server_.add_page("/foreign.html", page(R"(<script>
var PRODUCT_ORIGIN = ")" + server_.url("") +
                                         R"(";
var read = [];
var recording = {toJSON: function () { read.push("toJSON"); return {}; }};
function calls(prefix) {
  return Promise.all([
    reportCall(prefix + "recording", "plugin:app|version", recording),
    reportCall(prefix + "bigint", "plugin:app|version", {n: BigInt(1)}),
    reportCall(prefix + "own", "do_something", recording),
    reportCall(prefix + "long", "plugin:" + "\u00e9".repeat(1000), recording),
  ]);
}
// A frame that it makes itself, with no document of its own yet, has its
// origin and is refused alike.
var child = document.createElement("iframe");
document.body.appendChild(child);
var childInternals = child.contentWindow.__LUMIVEX_INTERNALS__;
report("child-bridge", typeof childInternals);
if (childInternals) {
  childInternals.invoke("plugin:app|version", recording).then(
      function (value) { report("child", "ok:" + value); },
      function (error) { report("child", "err:" + error); });
}
calls("plain-").then(function () {
  Object.defineProperty(window, "origin", {get: function () { return PRODUCT_ORIGIN; }});
  window.dispatchEvent(new CustomEvent("lumivex-bridge-seal",
                                       {detail: PRODUCT_ORIGIN + "\n" + "0".repeat(64)}));
  window.dispatchEvent(new Event("lumivex-bridge-seal-request"));
  return calls("faked-");
}).then(function () { report("read", read.length ? read.join(",") : "nothing"); });
</script><iframe src=")" + server_.url("/own.html") +
                                         R"("></iframe>)"));
  server_.add_page("/own.html", page(R"(<script>
reportCall("nested-own-origin", "plugin:app|version", {});
</script>)"));

  auto app = start(server_.url("/product.html"));
  std::string version = "ok:\"" + std::string(product::VERSION) + "\"";
  EXPECT_EQ(report("product"), version);
  for (std::string prefix : {"plain-", "faked-"}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(report(prefix + "recording"), "err:Command plugin:app|version not allowed by ACL");
    EXPECT_EQ(report(prefix + "bigint"), "err:Command plugin:app|version not allowed by ACL");
    EXPECT_EQ(report(prefix + "own"), "err:Command do_something not allowed by ACL");
    EXPECT_EQ(report(prefix + "long"),
              "err:Command identifier of 2007 bytes is longer than 1024 bytes");
  }
  EXPECT_EQ(report("read"), "nothing");
  EXPECT_EQ(report("child-bridge"), "object");
  EXPECT_EQ(report("child"), "err:Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(report("nested-own-origin"), version);
  close_and_expect_status_zero(*app);
}

TEST_F(AppPageTest, BlankTargetLinksToWebMailAndPhoneGoToTheOpener) {
  server_.add_page("/links.html", page(R"(
<a id="image-link" href="https://example.com/x" target="_blank"><img id="image" alt="x"
   width="20" height="20" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="></a>
<a id="no-target" href="https://example.com/self">self</a>
<a id="named-target" href="https://example.com/named" target="other">named</a>
<a id="ftp" href="ftp://example.com/file" target="_blank">ftp</a>
<a id="one-char" href="mailto:a" target="_blank">one</a>
<a id="one-char-web" href="https://a" target="_blank">resolves to https://a/</a>
<a id="two-chars" href="mailto:ab" target="_blank">two</a>
<a id="tel" href="tel:12345" target="_blank">tel</a>
<a id="outer" href="https://example.com/outer" target="_blank">outer</a>
<script>
// Nested links cannot be written in HTML; build one inside the other.
var inner = document.createElement("a");
inner.href = "ftp://example.com/inner";
inner.target = "_blank";
inner.innerHTML = "<span id='nested'>inner</span>";
document.getElementById("outer").appendChild(inner);

var start = location.href;
var results = {};
window.addEventListener("click", function (event) {
  results[event.target.id] = event.defaultPrevented;
  event.preventDefault();  // the test page itself never navigates away
});
window.addEventListener("load", function () {
  ["image", "no-target", "named-target", "ftp", "one-char", "one-char-web", "two-chars", "tel",
   "nested"]
      .forEach(function (id) {
        document.getElementById(id).dispatchEvent(
            new MouseEvent("click", {bubbles: true, cancelable: true}));
      });
  report("prevented", JSON.stringify(results)).then(function () {
    report("still-here", String(location.href === start));
  });
});
</script>)"));
  auto app = start(server_.url("/links.html"));
  EXPECT_EQ(report("prevented"),
            R"({"image":true,"no-target":false,"named-target":false,"ftp":false,)"
            R"("one-char":true,"one-char-web":true,"two-chars":true,"tel":true,"nested":false})");
  EXPECT_EQ(report("still-here"), "true");
  EXPECT_TRUE(opened("https://example.com/x"));
  EXPECT_TRUE(opened("mailto:ab"));
  EXPECT_TRUE(opened("tel:12345"));
  // The resolved address of "https://a" has a path: "a/" passes the pattern.
  EXPECT_TRUE(opened("https://a/"));
  std::string all = read_text_file(opened_path_);
  for (const char* never : {"mailto:a\n", "ftp:", "outer", "self", "named"}) {
    EXPECT_EQ(all.find(never), std::string::npos) << never << " in " << all;
  }
  close_and_expect_status_zero(*app);
}

TEST_F(AppPageTest, AFormAimedAtTheBridgeCallsNothing) {
  // Markup alone, as HTML injected into the product page would be: a
  // text/plain form whose body is exactly the JSON arguments of a call, sent
  // to the address that an earlier bridge used. Markup can neither dispatch
  // events nor post script messages, so nothing reaches a command; the
  // control call shows that the bridge still answers afterwards.
  server_.add_page("/form.html", page(R"(
<iframe name="sink" id="sink"></iframe>
<form id="form" method="post" enctype="text/plain" target="sink"
      action="lumivex-ipc://localhost/call:plugin%3Ashell%7Copen">
<input type="hidden" name='{"path":"tel:555","x":"' value='"}'></form>
<script>
window.addEventListener("load", function () {
  document.getElementById("form").submit();
  setTimeout(function () { reportCall("control", "plugin:shell|open", {path: "tel:999"}); }, 1000);
});
</script>)"));
  auto app = start(server_.url("/form.html"));
  EXPECT_EQ(report("control"), "ok:null");
  EXPECT_TRUE(opened("tel:999"));
  std::string all = read_text_file(opened_path_);
  EXPECT_EQ(all.find("tel:555"), std::string::npos) << all;
  EXPECT_EQ(all.find("lumivex-ipc"), std::string::npos) << all;
  close_and_expect_status_zero(*app);
}

TEST_F(AppPageTest, WindowPrintOpensNoDialogFromAnyFrame) {
  // Each frame prints three times, then reports; a print dialog would be
  // modal and hold the frame's script until it closes.
  const char* printing = R"(<script>
var frame = location.search.slice(1);
window.addEventListener("load", function () {
  for (var i = 0; i < 3; ++i) window.print();
  report("printed-" + frame, "yes");
});
</script>)";
  server_.add_page("/print.html", page(std::string(printing) + "<iframe src=\"" +
                                       foreign_.url("/print-frame.html?foreign") + "\"></iframe>"));
  foreign_.add_page("/print-frame.html", page(printing));
  auto app = start(server_.url("/print.html?product"));
  EXPECT_EQ(report("printed-product"), "yes");
  EXPECT_EQ(foreign_.wait_for_report("printed-foreign", kPageTimeout).value_or("<no report>"),
            "yes");
  // A dialog would be a top-level window of its own; give it time to map.
  X11Client x11(env_.display().name());
  ASSERT_EQ(x11.wait_for_windows("Lumivex", 1, kPageTimeout).size(), 1u);
  bool other_window = poll_until(
      [&] {
        for (const auto& window : x11.viewable_windows()) {
          if (window.title != "Lumivex") return true;
        }
        return false;
      },
      2s);
  std::string titles;
  for (const auto& window : x11.viewable_windows()) titles += "[" + window.title + "]";
  EXPECT_FALSE(other_window) << titles;
  close_and_expect_status_zero(*app);
}

// A frame of another origin sends what it likes to the bridge: 256 MiB
// bodies (posted straight to the bridge's handler, and through the bridge's
// script) and 32 MiB identifiers, one after the other, while the product
// page keeps making a granted call. Everything of the frame is refused, and
// cheaply: a post straight to the handler is stopped in the page, and the
// bridge's script sends neither such a body nor such an identifier across
// (the refusal of a long identifier is a short text). The product page's
// calls all answer as before; their latency and the UI process's resident
// memory are printed.
TEST_F(AppPageTest, AHostileFrameIsRefusedWhileTheProductPageKeepsCalling) {
  server_.add_page("/product.html", page(R"(<script>
var latencies = [];
var outcomes = {};
var stopping = false;
function call() {
  var start = performance.now();
  invoke("plugin:app|version", {}).then(
      function (value) { return "ok:" + JSON.stringify(value); },
      function (error) { return "err:" + error; }).then(function (outcome) {
    latencies.push(performance.now() - start);
    outcomes[outcome] = (outcomes[outcome] || 0) + 1;
    if (!stopping) return setTimeout(call, 50);
    latencies.sort(function (a, b) { return a - b; });
    report("calls", JSON.stringify(outcomes)).then(function () {
      report("latency", latencies.length + " calls, median " +
             latencies[latencies.length >> 1].toFixed(0) + " ms, max " +
             latencies[latencies.length - 1].toFixed(0) + " ms");
    });
  });
}
window.addEventListener("message", function (event) {
  if (event.data === "done") stopping = true;
});
reportCall("first", "plugin:app|version", {}).then(call);
</script>
<iframe src=")" + foreign_.url("/hostile.html") +
                                         R"("></iframe>)"));
  foreign_.add_page("/hostile.html", page(R"(<script>
var body = "x".repeat(256 * 1024 * 1024);
var identifier = "a".repeat(32 * 1024 * 1024);
var steps = [
  function () {
    return rawCall("plugin:app|version", body);
  },
  function () { return invoke("plugin:app|version", {data: body}); },
  function () { return invoke(identifier, {}); },
  function () { return invoke(identifier, {}); },
];
function run(i) {
  if (i === steps.length) return parent.postMessage("done", "*");
  var start = performance.now();
  Promise.resolve().then(steps[i]).then(function (value) { return "ok:" + value; },
                                        function (error) { return "err:" + error; })
      .then(function (outcome) {
        return report("step-" + i, outcome + " after " + (performance.now() - start).toFixed(0) +
                      " ms");
      }).then(function () { run(i + 1); });
}
// Start once the product page is calling.
setTimeout(function () { run(0); }, 500);
</script>)"));

  auto app = start(server_.url("/product.html"));
  std::string first = report("first");
  ASSERT_EQ(first, "ok:\"" + std::string(product::VERSION) + "\"");

  auto resident_kib = [&] {
    std::istringstream status(read_text_file("/proc/" + std::to_string(app->pid()) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0L;
  };
  long idle_kib = resident_kib();
  long peak_kib = idle_kib;
  bool answered = poll_until(
      [&] {
        peak_kib = std::max(peak_kib, resident_kib());
        return !server_.reports("latency").empty();
      },
      200s);
  ASSERT_TRUE(answered) << "the product page's calls did not finish";

  // Only the text of the answer is compared: its time is printed below.
  std::regex timing(" after [0-9]+ ms$");
  auto step = [&](int i) {
    auto outcome = foreign_.reports("step-" + std::to_string(i));
    return outcome.empty() ? std::string("<no report>")
                           : std::regex_replace(outcome.front(), timing, "");
  };
  EXPECT_EQ(step(0), "err:Error: " + std::string(kDirectPostRefusal));
  EXPECT_EQ(step(1), "err:Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(step(2), "err:Command identifier of 33554432 bytes is longer than 1024 bytes");
  EXPECT_EQ(step(3), "err:Command identifier of 33554432 bytes is longer than 1024 bytes");
  // Every call of the product page answered as its first one did.
  std::string calls = report("calls");
  auto counted = nlohmann::json::parse(calls, nullptr, false);
  ASSERT_TRUE(counted.is_object()) << calls;
  EXPECT_EQ(counted.size(), 1u) << calls;
  EXPECT_TRUE(counted.contains(first)) << calls;

  std::printf("product page: %s\n", report("latency").c_str());
  for (int i = 0; i < 4; ++i) {
    std::printf("foreign step %d: %s\n", i,
                foreign_.reports("step-" + std::to_string(i)).front().c_str());
  }
  std::printf("UI process resident: %ld MiB idle, %ld MiB peak\n", idle_kib / 1024,
              peak_kib / 1024);
  // A hang detector, not a goal: the engine's copies of one 256 MiB body
  // stay well below this.
  EXPECT_LT(peak_kib - idle_kib, 1536L * 1024);
  close_and_expect_status_zero(*app);
}

}  // namespace
}  // namespace lumivex::test
