// Event delivery benchmark: `emit` from the page through the shell to 1 and
// to 100 listeners of that page, against the bare native-to-page call of the
// engine (webkit_web_view_evaluate_javascript of a one-call script, and of a
// script that calls 100 handlers, each with an event object of its own), in
// the same run and the same web view. Also in the same run: the engine's bare
// page-to-native round trip (a script message answered at once, with a value
// and with a plain text, the reply form of the bridge), which every emit
// makes, and the bridge call alone (invoke of app|version).
//
//   event_bench [--rounds N] [--events N]
//
// The program holds a private Xvfb display, a private home and the server of
// the benchmark page on 127.0.0.1, and starts itself again as a child on that
// display: the application's own start-up (the shell harness's settings) with
// the page as its front end, plus a driver on the main loop that runs the bare
// calls itself and asks the page to run the event rounds. The driver quits the
// loop when it is done or fails, which ends the child; the parent then reports
// the child's figures and returns, taking its display and home down with it.
//
// Two modes, each with a bound on what is in flight: "one at a time" (the
// next event is emitted once the last handler of the previous one ran; the
// next bare call is sent once the previous one came back) and "32 in
// flight". Rates are events (bare calls) per second; latency is from emit to
// the last handler (bare: from the call to its completion). Medians of the
// rounds.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_process.h"
#include "main/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int rounds = 3;
  int events = 4000;  // per round and mode; the 100-listener rounds emit a quarter
};

// n calls of call() (a function that returns a promise), at most `inFlight`
// unanswered: in the page, and in the script world of the bare message round
// trip.
constexpr const char* kCallRound = R"JS(
function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
async function runCalls(call, n, inFlight) {
  var latency = [];
  var answered = 0;
  var waiter = null;
  function until(count) {
    if (answered >= count) return Promise.resolve();
    return new Promise(function (resolve) { waiter = {count: count, resolve: resolve}; });
  }
  function answer(sentAt) {
    return function () {
      latency.push(performance.now() - sentAt);
      ++answered;
      if (waiter !== null && answered >= waiter.count) {
        var w = waiter;
        waiter = null;
        w.resolve();
      }
    };
  }
  var start = performance.now();
  for (var i = 0; i < n; ++i) {
    call().then(answer(performance.now()));
    if (i + 1 - answered >= inFlight) await until(i + 2 - inFlight);
  }
  await until(n);
  var elapsed = performance.now() - start;
  latency.sort(function (a, b) { return a - b; });
  return JSON.stringify({rate: n * 1000 / elapsed, p50: quantile(latency, 0.5),
                         p99: quantile(latency, 0.99)});
}
)JS";

constexpr const char* kPage = R"HTML(<!doctype html><html><head><script>
var I = window.__LUMIVEX_INTERNALS__;
var bareCount = 0;
function tick(i) { bareCount++; return i; }
// What a bare native-to-page delivery of event i to `n` handlers does: each
// handler called with an event object of its own.
var bareHandlers = [];
for (var h = 0; h < 100; ++h) bareHandlers.push(function (event) { bareCount += event.id > 0; });
function deliver(n, i) {
  for (var k = 0; k < n; ++k) bareHandlers[k]({event: "bare", id: k + 1, payload: i});
  return i;
}
// Emits n events to `listeners` listeners with at most `inFlight` events not
// yet handled by the last listener.
async function runEvents(listeners, n, inFlight) {
  var name = "bench-" + listeners + "-" + inFlight + "-" + Math.floor(Math.random() * 1e9);
  var sent = new Float64Array(n);
  var latency = [];
  var received = 0;
  var others = 0;
  var waiter = null;
  var ids = [];
  function last(value) {
    latency.push(performance.now() - sent[value.payload]);
    ++received;
    if (waiter !== null && received >= waiter.count) {
      var w = waiter;
      waiter = null;
      w.resolve();
    }
  }
  function other() { ++others; }
  function until(count) {
    if (received >= count) return Promise.resolve();
    return new Promise(function (resolve) { waiter = {count: count, resolve: resolve}; });
  }
  for (var k = 0; k < listeners; ++k) {
    var handler = I.callback(k === listeners - 1 ? last : other);
    ids.push(await I.invoke("plugin:event|listen", {event: name, handler: handler}));
  }
  var failures = 0;
  var start = performance.now();
  for (var i = 0; i < n; ++i) {
    sent[i] = performance.now();
    I.invoke("plugin:event|emit", {event: name, payload: i}).catch(function () { ++failures; });
    if (i + 1 - received >= inFlight) await until(i + 2 - inFlight);
  }
  await until(n);
  var elapsed = performance.now() - start;
  for (var j = 0; j < ids.length; ++j) {
    await I.invoke("plugin:event|unlisten", {event: name, eventId: ids[j]});
  }
  latency.sort(function (a, b) { return a - b; });
  return JSON.stringify({rate: n * 1000 / elapsed, p50: quantile(latency, 0.5),
                         p99: quantile(latency, 0.99), calls: received + others,
                         failures: failures});
}
// The bridge call alone: n calls of app|version, at most `inFlight` unanswered.
function runInvokes(n, inFlight) {
  return runCalls(function () { return I.invoke("plugin:app|version", {}); }, n, inFlight);
}
window.benchReady = true;
</script><script>)HTML";

constexpr const char* kPageEnd = R"HTML(</script></head><body>event bench</body></html>)HTML";

// Runs the main loop until `done` holds.
template <class Done>
void iterate_until(Done done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

struct Completion {
  bool done = false;
  std::string text;
  Clock::time_point at;
};

// The completion of an evaluation (`Finish` is the engine's finish function
// of the call that was made): its result as text.
template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
void on_completed(GObject* view, GAsyncResult* result, gpointer data) {
  auto* completion = static_cast<Completion*>(data);
  GError* error = nullptr;
  JSCValue* value = Finish(WEBKIT_WEB_VIEW(view), result, &error);
  completion->at = Clock::now();
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    completion->text = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
  } else {
    completion->text = std::string("error: ") + (error != nullptr ? error->message : "?");
    g_clear_error(&error);
  }
  completion->done = true;
}

constexpr auto on_evaluated = on_completed<webkit_web_view_evaluate_javascript_finish>;
constexpr auto on_called = on_completed<webkit_web_view_call_async_javascript_function_finish>;

std::string evaluate(WebKitWebView* view, const std::string& script) {
  Completion completion;
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_evaluated, &completion);
  iterate_until([&] { return completion.done; });
  return completion.text;
}

// Runs an async function body in the page (or in script world `world`) and
// waits for its promise.
std::string call_async(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
  Completion completion;
  webkit_web_view_call_async_javascript_function(view, body.data(),
                                                 static_cast<gssize>(body.size()), nullptr, world,
                                                 nullptr, nullptr, on_called, &completion);
  iterate_until([&] { return completion.done; });
  return completion.text;
}

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = find_web_view(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

WebKitWebView* main_web_view() {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window != nullptr && found == nullptr; window = window->next) {
    found = find_web_view(GTK_WIDGET(window->data));
  }
  g_list_free(windows);
  return found;
}

struct Figures {
  double rate = 0;  // per second
  double p50 = 0;   // milliseconds
  double p99 = 0;
};

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
}

// n bare calls of the page's tick() (with `handlers`, of deliver() to that
// many handlers), at most `in_flight` not yet completed.
Figures bare_calls(WebKitWebView* view, int n, int in_flight, int handlers = 0) {
  std::deque<Completion> completions;  // stable addresses
  std::vector<Clock::time_point> sent;
  int next = 0, completed = 0;
  auto start = Clock::now();
  while (completed < n) {
    while (next < n && next - completed < in_flight) {
      std::string script =
          handlers > 0 ? "deliver(" + std::to_string(handlers) + "," + std::to_string(next) + ")"
                       : "tick(" + std::to_string(next) + ")";
      completions.emplace_back();
      sent.push_back(Clock::now());
      webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, on_evaluated,
                                          &completions.back());
      ++next;
    }
    g_main_context_iteration(nullptr, TRUE);
    while (completed < next && completions[static_cast<std::size_t>(completed)].done) ++completed;
  }
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> latency;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    latency.push_back(
        std::chrono::duration<double, std::milli>(completions[i].at - sent[i]).count());
  }
  return {n / elapsed, quantile(latency, 0.5), quantile(latency, 0.99)};
}

// A round that the page runs: runEvents() or runInvokes() (or a whole script
// in world `world`).
template <class T>
using Result = tl::expected<T, std::string>;

Result<nlohmann::json> page_round(WebKitWebView* view, const std::string& call,
                                  const char* world = nullptr) {
  std::string text = call_async(view, world ? call : "return await " + call + ";", world);
  auto result = nlohmann::json::parse(text, nullptr, false);
  if (result.is_discarded() || !result.is_object() || !result["rate"].is_number() ||
      !result["p50"].is_number() || !result["p99"].is_number()) {
    return tl::unexpected("the page's round failed: " + text);
  }
  return result;
}

Figures figures_of(const nlohmann::json& result) {
  return {result["rate"].get<double>(), result["p50"].get<double>(), result["p99"].get<double>()};
}

// The engine's bare page-to-native round trip, the transport that the bridge
// uses: a script-message handler answering at once, posted to from a script
// world of its own (the bridge takes postMessage away in the page's world).
constexpr const char* kFloorWorld = "bench-floor";

gboolean on_floor_message(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_number(jsc_value_get_context(value), 1);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// The same answered with the engine's other reply, a plain text (the text of
// an error, with which the page's promise is rejected): the form in which the
// bridge answers.
constexpr const char* kTextFloorHandler = "bench-floor-text";

gboolean on_text_floor_message(WebKitUserContentManager*, JSCValue*,
                               WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_error_message(reply, "1");
  return TRUE;
}

void serve_floor(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kFloorWorld,
                                                                         kFloorWorld);
  g_signal_connect(content, "script-message-with-reply-received::bench-floor",
                   G_CALLBACK(on_floor_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kTextFloorHandler,
                                                                         kFloorWorld);
  g_signal_connect(content, "script-message-with-reply-received::bench-floor-text",
                   G_CALLBACK(on_text_floor_message), nullptr);
}

// n round trips to `handler` (text: answered with a plain text, which
// rejects the page's promise).
Result<Figures> messages(WebKitWebView* view, const char* handler, bool text, int n,
                         int in_flight) {
  std::string call = text ? "function () { return h.postMessage(0).then(null, function (e) { "
                            "return e.message; }); }"
                          : "function () { return h.postMessage(0); }";
  return page_round(view,
                    std::string(kCallRound) + "var h = window.webkit.messageHandlers[\"" + handler +
                        "\"];\nreturn await runCalls(" + call + ", " + std::to_string(n) + ", " +
                        std::to_string(in_flight) + ");",
                    kFloorWorld)
      .map(figures_of);
}

Result<Figures> invokes(WebKitWebView* view, int n, int in_flight) {
  return page_round(view,
                    "runInvokes(" + std::to_string(n) + ", " + std::to_string(in_flight) + ")")
      .map(figures_of);
}

Result<Figures> events(WebKitWebView* view, int listeners, int n, int in_flight) {
  return page_round(view, "runEvents(" + std::to_string(listeners) + ", " + std::to_string(n) +
                              ", " + std::to_string(in_flight) + ")")
      .and_then([&](const nlohmann::json& result) -> Result<Figures> {
        int expected = listeners * n;
        if (result.value("calls", 0) != expected || result.value("failures", 1) != 0) {
          return tl::unexpected(fmt::format("{} handler calls of {}, {} failed emits",
                                            result.value("calls", 0), expected,
                                            result.value("failures", 0)));
        }
        return figures_of(result);
      });
}

Figures median(std::vector<Figures> rounds) {
  auto pick = [&](double Figures::*member) {
    std::vector<double> values;
    for (const auto& figures : rounds) values.push_back(figures.*member);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {pick(&Figures::rate), pick(&Figures::p50), pick(&Figures::p99)};
}

// The figures of every round, or why a round failed.
Result<void> run(const Options& options) {
  WebKitWebView* view = nullptr;
  iterate_until([&] { return (view = main_web_view()) != nullptr; });
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (evaluate(view, "String(window.benchReady === true)") != "true") {
    if (Clock::now() > deadline) return tl::unexpected(std::string("the page did not load"));
    g_usleep(50000);
  }
  struct Mode {
    const char* name;
    int in_flight;
  };
  serve_floor(view);
  const Mode modes[] = {{"one at a time", 1}, {"32 in flight", 32}};
  std::printf("event delivery, %d rounds (medians); rates per second, latency in ms\n",
              options.rounds);
  std::printf("%-14s %-31s %9s %8s %8s %8s %10s %10s\n", "mode", "path", "rate", "p50", "p99",
              "of bare", "of message", "of invoke");
  for (const Mode& mode : modes) {
    std::vector<Figures> bare, bare100, floor, text_floor, call, one, hundred;
    int n = options.events;
    // The first failed path of a round; the round's other paths still run.
    std::string failure;
    auto keep = [&](std::vector<Figures>& into, Result<Figures> figures) {
      if (figures) {
        into.push_back(*figures);
      } else if (failure.empty()) {
        failure = std::move(figures.error());
      }
    };
    // Warm-up, then rounds that alternate the paths.
    std::vector<Figures> warm_up;
    bare_calls(view, n / 10, mode.in_flight);
    keep(warm_up, events(view, 1, n / 10, mode.in_flight));
    for (int round = 0; failure.empty() && round < options.rounds; ++round) {
      bare.push_back(bare_calls(view, n, mode.in_flight));
      bare100.push_back(bare_calls(view, n / 4, mode.in_flight, 100));
      keep(floor, messages(view, kFloorWorld, false, n, mode.in_flight));
      keep(text_floor, messages(view, kTextFloorHandler, true, n, mode.in_flight));
      keep(call, invokes(view, n, mode.in_flight));
      keep(one, events(view, 1, n, mode.in_flight));
      keep(hundred, events(view, 100, n / 4, mode.in_flight));
    }
    if (!failure.empty()) return tl::unexpected(failure);
    Figures b = median(bare), b100 = median(bare100), m = median(floor), mt = median(text_floor),
            c = median(call), e1 = median(one), e100 = median(hundred);
    auto line = [&](const char* path, const Figures& f) {
      std::printf("%-14s %-31s %9.0f %8.3f %8.3f %7.0f%% %9.0f%% %9.0f%%\n", mode.name, path,
                  f.rate, f.p50, f.p99, 100.0 * f.rate / b.rate, 100.0 * f.rate / m.rate,
                  100.0 * f.rate / c.rate);
    };
    line("bare evaluate (calls)", b);
    line("bare evaluate to 100 handlers", b100);
    line("bare message (round trips)", m);
    line("bare message, text reply", mt);
    line("invoke app|version (calls)", c);
    line("emit to 1 listener (events)", e1);
    line("emit to 100 listeners (events)", e100);
    double handler_calls = e100.rate * 100;
    std::printf("%-14s %-31s %9.0f %8s %8s %7.0f%%\n", mode.name, "  their handler calls",
                handler_calls, "", "", 100.0 * handler_calls / b.rate);
    // The goal: each emit against the bare call that delivers to as many
    // handlers.
    std::printf(
        "%-14s goal 80%%: emit to 1 at %.0f%% of the bare evaluate; emit to 100 at %.0f%% "
        "of the bare evaluate to 100 handlers\n",
        mode.name, 100.0 * e1.rate / b.rate, 100.0 * e100.rate / b100.rate);
  }
  return {};
}

// The child's option that makes it the application and its driver.
constexpr const char* kDriveOption = "--drive";
// The child's last line of output when every round ran.
constexpr std::string_view kDoneLine = "event_bench: all rounds ran\n";

// The child: the application with the page at `address` as its front end,
// and the driver, which quits the event loop when it is done or fails; the
// application's start-up then ends the process.
[[noreturn]] void drive(const Options& options, const std::string& address) {
  lumivex::app::StartSettings settings;
  settings.front_end_address = address;
  settings.companion.emplace();
  settings.companion->port = 0;
  // The driver starts once the shell's event loop runs.
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto ran = run(*static_cast<Options*>(data));
        if (ran) {
          std::printf("%s", kDoneLine.data());
        } else {
          std::fprintf(stderr, "event_bench: %s\n", ran.error().c_str());
        }
        std::fflush(stdout);
        std::fflush(stderr);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      const_cast<Options*>(&options));
  lumivex::app::run_application(settings);
}

bool parse_options(int argc, char** argv, int first, Options& options) {
  for (int i = first; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    if (std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--events") == 0) {
      options.events = std::max(40, std::atoi(argv[i + 1]));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc >= 3 && std::strcmp(argv[1], kDriveOption) == 0) {
    if (!parse_options(argc, argv, 3, options)) return 2;
    drive(options, argv[2]);
  }
  if (!parse_options(argc, argv, 1, options)) {
    std::fprintf(stderr, "usage: event_bench [--rounds N] [--events N]\n");
    return 2;
  }
  // A private display and home, as the end-to-end tests have.
  lumivex::test::AppEnvironment environment;
  if (!environment.display().started()) {
    std::fprintf(stderr, "event_bench: Xvfb did not start\n");
    return 1;
  }
  lumivex::test::PageServer server;
  // Cross-origin isolation gives the page's clock a 20 us step instead of 1 ms.
  server.add_page(
      "/bench.html", std::string(kPage) + kCallRound + kPageEnd,
      {"Cross-Origin-Opener-Policy: same-origin", "Cross-Origin-Embedder-Policy: require-corp"});

  std::error_code unknown;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", unknown).string();
  if (self.empty()) {
    std::fprintf(stderr, "event_bench: cannot find its own program\n");
    return 1;
  }
  lumivex::test::GuiProcess child(
      self,
      {kDriveOption, server.url("/bench.html"), "--rounds", std::to_string(options.rounds),
       "--events", std::to_string(options.events)},
      environment.variables(), environment.home().path());
  if (!child.started()) {
    std::fprintf(stderr, "event_bench: the application did not start\n");
    return 1;
  }
  auto status = child.wait_for_exit(std::chrono::hours(2));
  std::string figures = child.stdout_text();
  bool done = figures.ends_with(kDoneLine);
  if (done) figures.resize(figures.size() - kDoneLine.size());
  std::fputs(figures.c_str(), stdout);
  if (!done) {
    std::fprintf(stderr, "event_bench: the rounds did not finish (%s)\n%s",
                 status ? "the application ended" : "timed out", child.stderr_text().c_str());
    return 1;
  }
  return 0;
}
