// End-to-end tests of calls back into the page and of events, under Xvfb
// with the shell harness and pages from a local test server: events between
// listeners of the page, emit_to targeting, unlisten and refused names; the
// application's listeners; the shell's window events after the window is
// resized, moved and focused from the X side and after the desktop's theme
// setting changed; and callbacks of a page that reloaded, which must never
// reach the new document.
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_page_support.h"
#include "e2e/app_process.h"
#include "e2e/app_x11.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>

namespace lumivex::test {
namespace {

using namespace std::chrono_literals;

// Upper bound for each wait on a page's report or on a window, covering the page's load and run
// under Xvfb.
constexpr auto kPageTimeout = 20s;

// Beside the report script: outcome() gives a call's outcome as text,
// listen() registers a page function as a listener, and settle() resolves
// once every handler call made before it has run (calls into a page run in
// the order they were made).
constexpr const char* kPageHelpers = R"JS(
<script>
function outcome(promise) {
  return promise.then(function (value) { return "ok:" + JSON.stringify(value); },
                      function (error) { return "err:" + error; });
}
function listen(event, target, fn) {
  var args = {event: event, handler: window.__LUMIVEX_INTERNALS__.callback(fn)};
  if (target !== undefined) args.target = target;
  return invoke("plugin:event|listen", args);
}
function settle() {
  return new Promise(function (resolve) {
    var done = false;
    listen("settle", undefined, function () {
      if (!done) resolve();
      done = true;
    }).then(function () { return invoke("plugin:event|emit", {event: "settle"}); });
  });
}
</script>
)JS";

// The report script comes first in the head, then the helpers that build on it, then the given
// body.
std::string page(const std::string& body) {
  return std::string("<!doctype html><html><head>") + PAGE_REPORT_SCRIPT + kPageHelpers +
         "</head><body>" + body + "</body></html>";
}

// The X side of the test: moving, resizing and focusing a top-level window
// as a window manager would.
class X11Control {
 public:
  // A failed open leaves display_ null, which the destructor skips.
  explicit X11Control(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~X11Control() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  X11Control(const X11Control&) = delete;
  X11Control& operator=(const X11Control&) = delete;

  // Each request is followed by XSync, so the X server has handled it before the test starts
  // waiting for the page's event.
  void move_resize(unsigned long window, int x, int y, int width, int height) {
    XMoveResizeWindow(display_, window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(display_, False);
  }
  void move(unsigned long window, int x, int y) {
    XMoveWindow(display_, window, x, y);
    XSync(display_, False);
  }
  void focus(unsigned long window) {
    // RevertToNone with CurrentTime: the focus moves at once and reverts to no window if this one
    // goes away.
    XSetInputFocus(display_, window, RevertToNone, CurrentTime);
    XSync(display_, False);
  }
  void focus_nothing() {
    // A focus of None means no window has the keyboard, which the page sees as a blur.
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    XSync(display_, False);
  }

  // Publishes the desktop's theme name ("Net/ThemeName") as the desktop's
  // settings manager does (the XSETTINGS protocol): the first call makes
  // this client the manager and announces it on the root window.
  void set_theme_name(const std::string& name) {
    // The property lives on manager_, the selection owner's window, and is replaced whole on each
    // call.
    Window root = DefaultRootWindow(display_);
    Atom settings = XInternAtom(display_, "_XSETTINGS_SETTINGS", False);
    // Only the first call makes the 1x1 owner window, takes the screen-0 settings selection and
    // sends MANAGER to the root, so settings readers learn of the new owner before the property
    // appears.
    if (manager_ == 0) {
      Atom selection = XInternAtom(display_, "_XSETTINGS_S0", False);
      manager_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
      XSetSelectionOwner(display_, selection, manager_, CurrentTime);
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = root;
      event.xclient.message_type = XInternAtom(display_, "MANAGER", False);
      event.xclient.format = 32;
      // The MANAGER message carries the timestamp, the selection atom and the owner window in its
      // first three longs.
      event.xclient.data.l[0] = CurrentTime;
      event.xclient.data.l[1] = static_cast<long>(selection);
      event.xclient.data.l[2] = static_cast<long>(manager_);
      // StructureNotifyMask on the root reaches the clients that watch the root for structure
      // changes, where MANAGER messages are looked for.
      XSendEvent(display_, root, False, StructureNotifyMask, &event);
    }
    // Each call raises the serial, which lets readers tell that the settings changed.
    std::vector<unsigned char> data = xsettings_data(name);
    XChangeProperty(display_, manager_, settings, settings, 8, PropModeReplace, data.data(),
                    static_cast<int>(data.size()));
    XSync(display_, False);
  }

 private:
  // One string setting in the XSETTINGS wire form, in this host's byte order.
  std::vector<unsigned char> xsettings_data(const std::string& theme) {
    std::vector<unsigned char> data;
    // Appends a 32-bit value in host byte order, matching the byte-order flag written first.
    auto card32 = [&](std::uint32_t value) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
      data.insert(data.end(), bytes, bytes + 4);
    };
    // Appends the text, then zeros up to the next multiple of 4; the padding counts from the start
    // of data, which is 4-aligned before each string here (16 bytes before the name).
    auto padded = [&](const std::string& text) {
      data.insert(data.end(), text.begin(), text.end());
      while (data.size() % 4 != 0) data.push_back(0);
    };
    const std::string key = "Net/ThemeName";
    std::uint16_t one = 1;
    // The low byte of the value 1 in memory is 1 on a little-endian host, which then writes
    // LSBFirst.
    data.push_back(*reinterpret_cast<const unsigned char*>(&one) == 1 ? LSBFirst : MSBFirst);
    data.insert(data.end(), 3, 0);
    // The same serial is written again below as the setting's last-change serial.
    card32(++serial_);
    card32(1);          // settings
    data.push_back(1);  // a string
    // The unused byte after the setting's type.
    data.push_back(0);
    // The name length as 16 bits in host order, then the name padded.
    auto key_length = static_cast<std::uint16_t>(key.size());
    const auto* length_bytes = reinterpret_cast<const unsigned char*>(&key_length);
    data.insert(data.end(), length_bytes, length_bytes + 2);
    padded(key);
    card32(serial_);  // last changed
    // The value's length, then the value padded to 4.
    card32(static_cast<std::uint32_t>(theme.size()));
    padded(theme);
    return data;
  }

  ::Display* display_;
  // 0 until the first set_theme_name; from then on the same window owns the selection for this
  // object's life.
  Window manager_ = 0;
  std::uint32_t serial_ = 0;
};

// Each test has its own AppEnvironment and PageServer; SetUp stops the test if Xvfb or the server
// did not come up.
class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.display().started()) << "Xvfb did not start";
    ASSERT_NE(server_.port(), 0);
  }

  // The extra variables are appended after the environment's own, and the harness is started on a
  // page from the test server with the test home as its folder.
  std::unique_ptr<GuiProcess> start(const std::string& path,
                                    const std::vector<std::string>& extra_variables = {}) {
    std::vector<std::string> variables = env_.variables();
    variables.insert(variables.end(), extra_variables.begin(), extra_variables.end());
    return std::make_unique<GuiProcess>(LUMIVEX_HARNESS_BINARY,
                                        std::vector<std::string>{"--front-end", server_.url(path)},
                                        variables, env_.home().path());
  }

  // The report under the key, waited for up to kPageTimeout, or "<no report>" so that a missing
  // report fails the comparison with a readable value.
  std::string report(const std::string& key) {
    return server_.wait_for_report(key, kPageTimeout).value_or("<no report>");
  }

  // Waits until `key` has been reported with `value`.
  bool reported(const std::string& key, const std::string& value) {
    // Looks through every report under the key, not just the last, so a value that was followed by
    // others still counts.
    return poll_until(
        [&] {
          for (const auto& seen : server_.reports(key)) {
            if (seen == value) return true;
          }
          return false;
        },
        kPageTimeout);
  }

  // Expects exactly one window titled Lumivex; with none it returns a default X11Window after the
  // failed expectation.
  X11Window main_window() {
    X11Client x11(env_.display().name());
    auto windows = x11.wait_for_windows("Lumivex", 1, kPageTimeout);
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? X11Window{} : windows[0];
  }

  // Closes through the display named by this test's environment.
  void close_and_expect_status_zero(GuiProcess& app) {
    test::close_and_expect_status_zero(env_.display().name(), app);
  }

  AppEnvironment env_;
  PageServer server_;
};

// Listeners for greet with no target, for main and for other, plus one for elsewhere. The expected
// log follows: emit reaches all three greet listeners; emit_to main reaches the untargeted one and
// main; emit_to other the untargeted one and other; emit_to nobody only the untargeted one; after
// main is unlistened, the last emit reaches the untargeted one and other. No "!" means each call
// had the right event name and listener id, and each listener saw an unchanged payload.
TEST_F(EventTest, EventsReachTheMatchingListenersInListeningOrder) {
  server_.add_page("/events.html", page(R"(<script>
var log = [];
var ids = {};
function logger(name) {
  return function (value) {
    log.push(name + ":" + JSON.stringify(value.payload) +
             (value.event === "greet" && value.id === ids[name] ? "" : "!" + JSON.stringify(value)));
    // Each listener has a payload of its own: changing it changes nobody else's.
    if (Array.isArray(value.payload)) value.payload.push("changed");
    else if (value.payload !== null && typeof value.payload === "object") value.payload.n = "changed";
    value.event = "changed";
  };
}
async function run() {
  ids.any = await listen("greet", undefined, logger("any"));
  ids.main = await listen("greet", "main", logger("main"));
  ids.other = await listen("greet", "other", logger("other"));
  ids.elsewhere = await listen("elsewhere", undefined, logger("elsewhere"));
  await invoke("plugin:event|emit", {event: "greet", payload: {n: 1}});
  await invoke("plugin:event|emit_to", {target: "main", event: "greet", payload: 2});
  await invoke("plugin:event|emit_to", {target: "other", event: "greet", payload: "three"});
  await invoke("plugin:event|emit_to", {target: "nobody", event: "greet"});
  await invoke("plugin:event|unlisten", {event: "greet", eventId: ids.main});
  // Removing it again, or with another event's name, changes nothing.
  await invoke("plugin:event|unlisten", {event: "greet", eventId: ids.main});
  await invoke("plugin:event|unlisten", {event: "greet", eventId: ids.elsewhere});
  await invoke("plugin:event|emit", {event: "greet", payload: [4]});
  await settle();
  report("log", log.join(" "));
}
run().catch(function (error) { report("log", "failed: " + error); });
</script>)"));
  auto app = start("/events.html");
  EXPECT_EQ(report("log"),
            R"(any:{"n":1} main:{"n":1} other:{"n":1} any:2 main:2 any:"three" other:"three" )"
            R"(any:null any:[4] other:[4])");
  close_and_expect_status_zero(*app);
}

// Each bad call is reported under its key with the exact error naming the argument; all-kinds
// shows a name with every allowed kind of character is accepted. Afterwards app:thing is
// registered twice, whose ids must rise, and one id is removed twice. Two iframes, of the same and
// of a foreign origin, report whether callback() works in them.
TEST_F(EventTest, BadArgumentsAreRefusedNamingTheMember) {
  server_.add_page("/refusals.html", page(R"(<script>
var handler = window.__LUMIVEX_INTERNALS__.callback(function () {});
var calls = {
  "empty-name": ["plugin:event|emit", {event: ""}],
  "space": ["plugin:event|listen", {event: "bad name", handler: handler}],
  "dot": ["plugin:event|emit_to", {target: "main", event: "a.b"}],
  "non-ascii": ["plugin:event|emit", {event: "caf\u00e9"}],
  "no-handler": ["plugin:event|listen", {event: "ok"}],
  "string-handler": ["plugin:event|listen", {event: "ok", handler: "1"}],
  "target-number": ["plugin:event|listen", {event: "ok", target: 1, handler: handler}],
  "no-target": ["plugin:event|emit_to", {event: "ok"}],
  "event-id": ["plugin:event|unlisten", {event: "ok", eventId: -1}],
  "all-kinds": ["plugin:event|emit", {event: "Az09-/:_"}],
  "app-register": ["plugin:app|register_listener", {event: "app:thing", handler: handler}],
  "app-bad-name": ["plugin:app|register_listener", {event: "", handler: handler}],
  "app-no-handler": ["plugin:app|register_listener", {event: "app:thing"}],
  "app-channel": ["plugin:app|remove_listener", {event: "app:thing", channelId: "x"}],
};
Promise.all(Object.keys(calls).map(function (key) {
  return outcome(invoke(calls[key][0], calls[key][1])).then(function (text) {
    return report(key, text);
  });
})).then(async function () {
  // Registration and removal of an application listener.
  var id = await invoke("plugin:app|register_listener", {event: "app:thing", handler: handler});
  var again = await invoke("plugin:app|register_listener", {event: "app:thing", handler: handler});
  report("app-ids", String(typeof id === "number" && again > id));
  report("app-remove", await outcome(
      invoke("plugin:app|remove_listener", {event: "app:thing", channelId: id})));
  report("app-remove-again", await outcome(
      invoke("plugin:app|remove_listener", {event: "app:thing", channelId: id})));
});
["/frame.html?same", ")" + server_.foreign_url("/frame.html?foreign") +
                                          R"("]
    .forEach(function (address) {
      var frame = document.createElement("iframe");
      frame.src = address;
      document.body.appendChild(frame);
    });
</script>)"));
  // A foreign frame reports through its parent: its own origin's reports
  // would go to the same server under another host name anyway.
  server_.add_page("/frame.html", page(R"(<script>
var outcome;
try {
  outcome = typeof window.__LUMIVEX_INTERNALS__.callback(function () {});
} catch (error) {
  outcome = String(error);
}
report("frame-callback-" + location.search.slice(1), outcome);
</script>)"));
  auto app = start("/refusals.html");
  // The rule text with which each refused event name's error ends.
  const std::string rule =
      "expected an event name: non-empty, only ASCII letters, digits, `-`, `/`, `:` and `_`";
  EXPECT_EQ(report("empty-name"), "err:invalid args `event` for command `emit`: " + rule);
  EXPECT_EQ(report("space"), "err:invalid args `event` for command `listen`: " + rule);
  EXPECT_EQ(report("dot"), "err:invalid args `event` for command `emit_to`: " + rule);
  EXPECT_EQ(report("non-ascii"), "err:invalid args `event` for command `emit`: " + rule);
  EXPECT_EQ(report("no-handler"),
            "err:invalid args `handler` for command `listen`: missing, expected a whole number "
            "from 1 to 9007199254740991");
  EXPECT_EQ(report("string-handler"),
            "err:invalid args `handler` for command `listen`: expected a callback number from "
            "__LUMIVEX_INTERNALS__.callback()");
  EXPECT_EQ(report("target-number"),
            "err:invalid args `target` for command `listen`: expected a string");
  EXPECT_EQ(report("no-target"),
            "err:invalid args `target` for command `emit_to`: missing, expected a string");
  EXPECT_EQ(report("event-id"),
            "err:invalid args `eventId` for command `unlisten`: expected a listener id (a whole "
            "number from 1)");
  // An emit with a valid name and no payload resolves to null.
  EXPECT_EQ(report("all-kinds"), "ok:null");
  EXPECT_EQ(report("app-register").rfind("ok:", 0), 0u) << report("app-register");
  EXPECT_EQ(report("app-bad-name"),
            "err:invalid args `event` for command `register_listener`: " + rule);
  EXPECT_EQ(report("app-no-handler"),
            "err:invalid args `handler` for command `register_listener`: missing, expected a "
            "whole number from 1 to 9007199254740991");
  EXPECT_EQ(report("app-channel"),
            "err:invalid args `channelId` for command `remove_listener`: expected a listener id "
            "(a whole number from 1)");
  EXPECT_EQ(report("app-ids"), "true");
  EXPECT_EQ(report("app-remove"), "ok:null");
  // Removing an already removed application listener is no error either.
  EXPECT_EQ(report("app-remove-again"), "ok:null");
  // A frame of the page's origin can register callbacks; the foreign frame gets the error thrown
  // by callback().
  EXPECT_EQ(report("frame-callback-same"), "number");
  EXPECT_EQ(report("frame-callback-foreign"),
            "Error: callbacks can be registered in the main frame and in frames of its origin "
            "only");
  close_and_expect_status_zero(*app);
}

TEST_F(EventTest, WindowEventsFollowTheWindowMovedResizedAndFocusedFromX) {
  server_.add_page("/window.html", page(R"(<script>
var counts = {};
function forward(name) {
  return listen(name, undefined, function (value) {
    counts[name] = (counts[name] || 0) + 1;
    report(name, JSON.stringify(value.payload));
    report(name + "-count", String(counts[name]));
  });
}
Promise.all(["window:resized", "window:moved", "window:focus", "window:blur"].map(forward))
    .then(function () { report("ready", "yes"); });
</script>)"));
  auto app = start("/window.html");
  ASSERT_EQ(report("ready"), "yes");
  X11Window window = main_window();
  X11Control x(env_.display().name());

  // One request that moves and resizes; the page must get a resized and a moved event with these
  // values.
  x.move_resize(window.id, 40, 30, 1000, 700);
  EXPECT_TRUE(reported("window:resized", R"({"height":700,"width":1000})"));
  EXPECT_TRUE(reported("window:moved", R"({"x":40,"y":30})"));

  // A drag: many moves in a burst reach the page as a few events, the last
  // position among them.
  std::size_t before = server_.reports("window:moved").size();
  // Sixty moves of 5 px right and 2 px down each end at 40 + 300 and 30 + 120, that is (340, 150).
  constexpr int kSteps = 60;
  for (int step = 1; step <= kSteps; ++step) x.move(window.id, 40 + step * 5, 30 + step * 2);
  EXPECT_TRUE(reported("window:moved", R"({"x":340,"y":150})"));
  std::size_t moves = server_.reports("window:moved").size() - before;
  EXPECT_GE(moves, 1u);
  // Fewer than 30 move events for 60 moves counts as coalesced.
  EXPECT_LT(moves, static_cast<std::size_t>(kSteps / 2)) << "a drag was not coalesced";
  EXPECT_EQ(server_.reports("window:moved").back(), R"({"x":340,"y":150})");
  // Still one resize event, since only the first request changed the size.
  EXPECT_EQ(server_.reports("window:resized").size(), 1u) << "moves made resize events";

  // Focused first, so that taking the focus away is a change whatever the
  // window had before.
  x.focus(window.id);
  x.focus_nothing();
  // A blur event carries a null payload.
  EXPECT_EQ(report("window:blur"), "null");
  // Counts the focus events so far, since the earlier focus call may or may not have made one.
  std::size_t focused = server_.reports("window:focus").size();
  x.focus(window.id);
  EXPECT_TRUE(
      poll_until([&] { return server_.reports("window:focus").size() > focused; }, kPageTimeout));
  EXPECT_EQ(server_.reports("window:focus").back(), "null");
  close_and_expect_status_zero(*app);
}

// The parent emits 1 once the first frame document listens, then sends the frame to /second.html;
// once that document listens, the parent emits 2. The settle() after each emit waits until its
// handler calls have run before the next step.
TEST_F(EventTest, AFrameOfTheProductsOriginListensUntilItsDocumentGoes) {
  server_.add_page("/framed.html", page(R"(<script>
var step = 0;
window.addEventListener("message", async function (message) {
  if (message.data === "listening" && step === 0) {
    step = 1;
    await invoke("plugin:event|emit", {event: "to-frame", payload: 1});
    await settle();
    document.querySelector("iframe").contentWindow.location.href = "/second.html";
  } else if (message.data === "second" && step === 1) {
    step = 2;
    await invoke("plugin:event|emit", {event: "to-frame", payload: 2});
    await settle();
    report("done", "yes");
  }
});
</script>
<iframe src="/first.html"></iframe>)"));
  // A frame document that listens, reports what it hears as `name` and then
  // tells its parent `ready`.
  auto frame_page = [](const std::string& name, const std::string& ready) {
    // Splices name and ready into single-quoted JS strings, so neither may contain a quote.
    return page("<script>var reportAs = '" + name + "', ready = '" + ready + "';</script>" +
                R"(<script>
// Held from the start: a document that has gone no longer reaches `top`.
var main = top;
listen("to-frame", undefined, function (value) {
  main.report(reportAs, JSON.stringify(value.payload));
}).then(function () { parent.postMessage(ready, "*"); });
</script>)");
  };
  server_.add_page("/first.html", frame_page("first-frame", "listening"));
  server_.add_page("/second.html", frame_page("second-frame", "second"));
  auto app = start("/framed.html");
  EXPECT_EQ(report("done"), "yes");
  // The first document's handler was called before its frame moved on, and
  // never after; the second's for what came after it listened.
  EXPECT_EQ(server_.reports("first-frame"), std::vector<std::string>{"1"});
  EXPECT_EQ(server_.reports("second-frame"), std::vector<std::string>{"2"});
  close_and_expect_status_zero(*app);
}

// Publishing Adwaita-dark must give "dark"; HighContrast-dark is still dark and gives no event;
// Adwaita gives "light", so exactly two events are reported.
TEST_F(EventTest, ThemeEventFollowsTheDesktopsThemeSetting) {
  server_.add_page("/theme.html", page(R"(<script>
listen("window:theme-changed", undefined, function (value) {
  report("theme", JSON.stringify(value.payload));
}).then(function () { report("ready", "yes"); });
</script>)"));
  auto app = start("/theme.html");
  ASSERT_EQ(report("ready"), "yes");
  X11Control x(env_.display().name());
  x.set_theme_name("Adwaita-dark");
  EXPECT_TRUE(reported("theme", R"("dark")"));
  // Another dark theme is no change; a light one is.
  x.set_theme_name("HighContrast-dark");
  x.set_theme_name("Adwaita");
  EXPECT_TRUE(reported("theme", R"("light")"));
  EXPECT_EQ(server_.reports("theme"), (std::vector<std::string>{R"("dark")", R"("light")"}));
  close_and_expect_status_zero(*app);
}

// The theme command and the theme event decide alike: the page watches the
// command's answer (every 50 ms) beside the event, and both must tell the same
// changes. A change that the command does not see (GTK_THEME overrides the
// settings; ":dark" names no variant in a theme name) is no event.
TEST_F(EventTest, ThemeEventAndThemeCommandAgreeForEachSetting) {
  struct Case {
    const char* gtk_theme;                 // GTK_THEME, or unset
    const char* settings;                  // the user's gtk-3.0/settings.ini, or none
    std::vector<std::string> theme_names;  // published by the desktop, in turn
    std::vector<std::string> commands;     // the theme command's answers, in turn
    std::vector<std::string> events;
  };
  // With nothing else set, "Adwaita:dark" reads as light and "Adwaita-dark" as dark. A settings
  // file naming a dark theme starts the command at dark, until Adwaita is published. prefer-dark
  // in the settings keeps it dark whatever is published. GTK_THEME fixes the answer, whatever the
  // desktop publishes and whatever the settings file says.
  const Case cases[] = {
      {nullptr, nullptr, {"Adwaita:dark", "Adwaita-dark"}, {"light", "dark"}, {"dark"}},
      {nullptr, "gtk-theme-name=Adwaita-dark\n", {"Adwaita"}, {"dark", "light"}, {"light"}},
      {nullptr,
       "gtk-application-prefer-dark-theme=1\n",
       {"Adwaita", "Adwaita-dark", "Adwaita"},
       {"dark"},
       {}},
      {"Adwaita:dark", nullptr, {"Adwaita", "Adwaita-dark", "Adwaita"}, {"dark"}, {}},
      {"Adwaita", nullptr, {"Adwaita-dark", "Yaru:dark"}, {"light"}, {}},
      {"Adwaita", "gtk-application-prefer-dark-theme=1\n", {"Adwaita-dark"}, {"light"}, {}},
  };
  // Made once for every case; each case writes or removes settings.ini inside it before its app
  // starts.
  std::string folder = env_.home() / "config/gtk-3.0";
  ::mkdir(folder.c_str(), 0700);
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("GTK_THEME=") + (c.gtk_theme ? c.gtk_theme : "<unset>") + " " +
                 (c.settings ? c.settings : "no settings"));
    std::string file = folder + "/settings.ini";
    if (c.settings != nullptr) {
      // A temporary stream, so the file is written and closed before the app starts.
      std::ofstream(file) << "[Settings]\n" << c.settings;
    } else {
      ::unlink(file.c_str());
    }
    // Each run reports under keys of its own.
    std::string tag = std::to_string(++number);
    // watch() polls the theme command every 50 ms and tells each answer that differs from the
    // last; its first answer also reports ready. Every report is chained on one promise, so they
    // arrive in the order told.
    server_.add_page("/agree" + tag + ".html", page(R"(<script>
var tag = ")" + tag + R"(", last = null;
// Reports go out one after the other, so that they arrive in order.
var reports = Promise.resolve();
function tell(key, value) {
  reports = reports.then(function () { return report(key + tag, value); });
}
function watch() {
  invoke("plugin:window|theme", {}).then(function (now) {
    if (now !== last) tell("command", now);
    if (last === null) tell("ready", "yes");
    last = now;
    setTimeout(watch, 50);
  });
}
listen("window:theme-changed", undefined, function (value) {
  tell("event", value.payload);
}).then(watch);
</script>)"));
    // GTK_THEME=value when the case sets it, else the bare name GTK_THEME.
    auto app = start("/agree" + tag + ".html",
                     {c.gtk_theme != nullptr ? std::string("GTK_THEME=") + c.gtk_theme
                                             : std::string("GTK_THEME")});
    // Ready comes only after the listener is registered and the command's first answer is told.
    ASSERT_EQ(report("ready" + tag), "yes");
    {
      // A new X11Control per case, on its own display connection: its first theme makes it the
      // settings manager anew, with its serial starting over.
      X11Control x(env_.display().name());
      for (const auto& name : c.theme_names) x.set_theme_name(name);
      // Waits for the last expected command answer and event before the whole lists are compared.
      EXPECT_TRUE(reported("command" + tag, c.commands.back()));
      if (!c.events.empty()) {
        EXPECT_TRUE(reported("event" + tag, c.events.back()));
      }
      // Time for a change that neither should tell to show up all the same.
      std::this_thread::sleep_for(1s);
      // Compared whole, so an extra or repeated change fails the case.
      EXPECT_EQ(server_.reports("command" + tag), c.commands);
      EXPECT_EQ(server_.reports("event" + tag), c.events);
    }
    // Each case's app is closed before the next one starts with other settings.
    close_and_expect_status_zero(*app);
  }
}

// The first load registers 20 listeners, fires 200 emits without waiting and reloads at once;
// sessionStorage counts the loads across the reload. The second load first registers 50 callbacks
// that would report "stale" if called, then its own listener, which must get only its own "new"
// emit under its own id.
TEST_F(EventTest, CallbacksOfAReloadedPageNeverReachTheNewDocument) {
  server_.add_page("/reload.html", page(R"(<script>
var load = Number(sessionStorage.getItem("load") || "0") + 1;
sessionStorage.setItem("load", String(load));
async function first() {
  // Many handler calls queued for this document, then a reload at once.
  for (var i = 0; i < 20; ++i) await listen("tick", undefined, function () {});
  report("first", "listening");
  for (var j = 0; j < 200; ++j) invoke("plugin:event|emit", {event: "tick", payload: j});
  location.reload();
}
async function second() {
  // Functions registered here would be the ones that an earlier document's
  // numbers named if numbers were counted afresh in each document.
  for (var i = 0; i < 50; ++i) {
    window.__LUMIVEX_INTERNALS__.callback(function () { report("stale", "reached"); });
  }
  var seen = [];
  var id = await listen("tick", undefined, function (value) {
    seen.push(value.id === id ? value.payload : "wrong listener " + value.id);
  });
  await invoke("plugin:event|emit", {event: "tick", payload: "new"});
  await settle();
  // Give any late call for the first document the time to arrive.
  await new Promise(function (resolve) { setTimeout(resolve, 1000); });
  report("second", JSON.stringify(seen));
  report("version", await outcome(invoke("plugin:app|version", {})));
}
(load === 1 ? first() : second()).catch(function (error) { report("error", String(error)); });
</script>)"));
  auto app = start("/reload.html");
  EXPECT_EQ(report("first"), "listening");
  EXPECT_EQ(report("second"), R"(["new"])");
  EXPECT_EQ(report("version"), R"(ok:"1.2.4")");
  EXPECT_TRUE(server_.reports("stale").empty());
  // The message after << is evaluated only when the expectation fails, that is, when there is an
  // error report to show.
  EXPECT_TRUE(server_.reports("error").empty()) << server_.reports("error").front();
  close_and_expect_status_zero(*app);
}

}  // namespace
}  // namespace lumivex::test
