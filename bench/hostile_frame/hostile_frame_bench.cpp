// Hostile-frame benchmark: the product page of the shell harness calls a
// granted command (plugin:app|version) every 50 ms while a frame of another
// origin sends large bodies to the bridge through the bridge's script (the
// only way a page has: the handler's own postMessage is taken from pages),
// one after the other.
//
// The bridge's script does not send a body over its limit, so a foreign
// "post" never leaves the frame; the time it takes is the frame's own
// (turning 256 MiB into JSON text). Printed: the product calls' latency when
// idle and during the posts, each post's round trip, how long after a post's
// answer the calls waiting behind it were answered, the ratio of the worst
// call to the slowest post, and the UI process's resident memory once the
// page runs and at its peak.
//
// The flood (`flood` first): the product page calls plugin:app|version every
// 20 ms, alone for a while (idle), then while a frame of another origin sends
// batches of 16 calls with arguments of 16 MiB of JSON text each, the next
// batch as soon as the last one is answered (flood). Printed: the product
// calls' median and worst latency idle and during the flood, the ratio of
// the medians, the batches sent and how they were answered, and the UI
// process's resident growth from the flood's start to its peak.
//
// usage: hostile_frame_bench [-r POSTS] [MiB]   (default: -r 3 256)
//        hostile_frame_bench flood [-s SECONDS] (default: -s 5, for each phase)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_process.h"

namespace {

using namespace std::chrono_literals;

struct Span {
  double start = 0;  // ms since the epoch, as both frames' Date.now()
  double end = 0;
  double length() const { return end - start; }
};

std::vector<Span> spans(const std::string& json) {
  std::vector<Span> out;
  auto value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_array()) return out;
  for (const auto& item : value) out.push_back({item[0].get<double>(), item[1].get<double>()});
  return out;
}

long resident_kib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const char* kProductPage = R"(<!doctype html><html><body><script>
var calls = [];
var stopping = false;
function call() {
  var start = Date.now();
  window.__LUMIVEX_INTERNALS__.invoke("plugin:app|version", {}).catch(function () {})
      .then(function () {
        calls.push([start, Date.now()]);
        if (calls.length === 1) fetch("/report", {method: "POST", body: "ready=1"});
        if (!stopping) return setTimeout(call, INTERVAL);
        fetch("/report", {method: "POST", body: "calls=" + JSON.stringify(calls)});
      });
}
window.addEventListener("message", function (event) {
  if (event.data === "done") stopping = true;
});
call();
</script><iframe src="FRAME"></iframe></body></html>)";

const char* kForeignPage = R"(<!doctype html><html><body><script>
var body = "x".repeat(MIB * 1024 * 1024);
var posts = [];
function post(left) {
  if (left === 0) {
    // A quiet second at the end, then the product page stops.
    return setTimeout(function () {
      fetch("/report", {method: "POST", body: "posts=" + JSON.stringify(posts)})
          .then(function () { parent.postMessage("done", "*"); });
    }, 1000);
  }
  var start = Date.now();
  window.__LUMIVEX_INTERNALS__.invoke("plugin:app|version", {data: body}).catch(function () {})
      .then(function () { posts.push([start, Date.now()]); setTimeout(function () { post(left - 1); }, 500); });
}
// A quiet second first: the product page's calls alone.
setTimeout(function () { post(POSTS); }, 1000);
</script></body></html>)";

// Each call's arguments are 16 MiB of JSON text, the most that a call may
// carry; the string is made once.
const char* kFloodForeignPage = R"(<!doctype html><html><body><script>
var args = {data: "x".repeat(16 * 1024 * 1024 - '{"data":""}'.length)};
var outcomes = {};
var batches = 0;
var flood = [0, 0];
function batch() {
  if (Date.now() >= flood[0] + SECONDS * 1000) {
    flood[1] = Date.now();
    var result = {flood: flood, batches: batches, outcomes: outcomes};
    // Idle again for a moment, then the product page stops.
    return setTimeout(function () {
      fetch("/report", {method: "POST", body: "flood=" + JSON.stringify(result)})
          .then(function () { parent.postMessage("done", "*"); });
    }, 500);
  }
  var calls = [];
  for (var i = 0; i < 16; ++i) {
    calls.push(window.__LUMIVEX_INTERNALS__.invoke("plugin:app|version", args).then(
        function (value) { return "ok:" + value; }, function (error) { return "err:" + error; }));
  }
  Promise.all(calls).then(function (answers) {
    ++batches;
    for (var j = 0; j < answers.length; ++j) outcomes[answers[j]] = (outcomes[answers[j]] || 0) + 1;
    setTimeout(batch, 0);
  });
}
// The product page's calls alone first.
setTimeout(function () {
  fetch("/report", {method: "POST", body: "flooding=1"}).then(function () {
    flood[0] = Date.now();
    batch();
  });
}, SECONDS * 1000);
</script></body></html>)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The shell harness on the product page of `product_page` (calling every
// `interval_ms`), with `foreign_page` in a frame of another origin.
struct BenchRun {
  BenchRun(int interval_ms, const std::string& foreign_page) {
    product.add_page("/product.html",
                     replaced(replaced(kProductPage, "FRAME", foreign.url("/frame.html")),
                              "INTERVAL", std::to_string(interval_ms)));
    foreign.add_page("/frame.html", foreign_page);
    if (!env.display().started()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return;
    }
    app.emplace(LUMIVEX_HARNESS_BINARY,
                std::vector<std::string>{"--front-end", product.url("/product.html")},
                env.variables(), env.home().path());
  }
  bool started() const { return app && app->started(); }

  lumivex::test::AppEnvironment env;
  lumivex::test::PageServer product;
  lumivex::test::PageServer foreign;  // another port: another origin
  std::optional<lumivex::test::GuiProcess> app;
};

double worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

int run_flood(int seconds) {
  BenchRun run(20, replaced(kFloodForeignPage, "SECONDS", std::to_string(seconds)));
  if (!run.started()) return 1;
  auto& [env, product, foreign, app] = run;

  long start_kib = 0;  // when the flood starts
  long peak_kib = 0;   // from then on
  bool finished = lumivex::test::poll_until(
      [&] {
        long now = resident_kib(app->pid(), "VmRSS:");
        if (start_kib == 0 && !foreign.reports("flooding").empty()) start_kib = now;
        if (start_kib != 0) peak_kib = std::max(peak_kib, now);
        return !product.reports("calls").empty();
      },
      std::chrono::seconds(60 + 4 * seconds));
  if (!finished) {
    std::fprintf(stderr, "the pages did not finish\n%s", app->stderr_text().c_str());
    return 1;
  }
  std::vector<Span> calls = spans(product.reports("calls").front());
  auto result = nlohmann::json::parse(foreign.reports("flood").front(), nullptr, false);
  if (calls.empty() || !result.is_object()) return 1;
  Span flood{result["flood"][0].get<double>(), result["flood"][1].get<double>()};

  // Idle: the calls after the page's first second (start-up) up to the flood.
  std::vector<double> idle, busy;
  for (const Span& c : calls) {
    if (c.start >= calls.front().start + 1000 && c.end <= flood.start) {
      idle.push_back(c.length());
    } else if (c.start >= flood.start && c.start < flood.end) {
      busy.push_back(c.length());
    }
  }
  double idle_median = median(idle), busy_median = median(busy);
  fmt::print(
      "flood: a foreign frame sends batches of 16 calls with 16 MiB arguments for {} s; "
      "product page calls plugin:app|version every 20 ms\n",
      seconds);
  fmt::print("  {} batches ({} calls), answered: {}\n", result["batches"].get<long>(),
             16 * result["batches"].get<long>(), result["outcomes"].dump());
  fmt::print("product calls idle:   {} calls, median {:.2f} ms, worst {:.1f} ms\n", idle.size(),
             idle_median, worst(idle));
  fmt::print("product calls flood:  {} calls, median {:.2f} ms, worst {:.1f} ms\n", busy.size(),
             busy_median, worst(busy));
  fmt::print("median flood - idle: {:+.2f} ms (goal within 5 ms); flood / idle median: {:.2f}\n",
             busy_median - idle_median, idle_median > 0 ? busy_median / idle_median : 0);
  fmt::print("worst flood call: {:.1f} ms (goal under 150 ms)\n", worst(busy));
  fmt::print(
      "UI process resident: {} MiB at the flood's start, {} MiB peak: grew {} MiB "
      "(goal under 100 MB)\n",
      start_kib / 1024, peak_kib / 1024, (peak_kib - start_kib) / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "flood") {
    int seconds = 5;
    if (argc == 4 && std::string(argv[2]) == "-s") seconds = std::atoi(argv[3]);
    if (seconds <= 0 || (argc != 2 && argc != 4)) {
      std::fprintf(stderr, "usage: hostile_frame_bench flood [-s SECONDS]\n");
      return 2;
    }
    return run_flood(seconds);
  }
  int posts = 3;
  int mib = 256;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-r" && i + 1 < argc) {
      posts = std::atoi(argv[++i]);
    } else {
      mib = std::atoi(argv[i]);
    }
  }
  if (posts <= 0 || mib <= 0) {
    std::fprintf(stderr, "usage: hostile_frame_bench [-r POSTS] [MiB]\n");
    return 2;
  }

  BenchRun run(50, replaced(replaced(kForeignPage, "MIB", std::to_string(mib)), "POSTS",
                            std::to_string(posts)));
  if (!run.started()) return 1;
  auto& [env, product, foreign, app] = run;

  long idle_kib = 0;
  long peak_kib = 0;
  bool finished = lumivex::test::poll_until(
      [&] {
        long now = resident_kib(app->pid(), "VmRSS:");
        if (idle_kib == 0 && !product.reports("ready").empty()) idle_kib = now;
        peak_kib = std::max(peak_kib, now);
        return !product.reports("calls").empty();
      },
      std::chrono::seconds(60 + 60 * posts));
  if (!finished) {
    std::fprintf(stderr, "the pages did not finish\n%s", app->stderr_text().c_str());
    return 1;
  }
  std::vector<Span> calls = spans(product.reports("calls").front());
  std::vector<Span> sent = spans(foreign.reports("posts").front());
  if (sent.empty() || calls.empty()) return 1;

  std::vector<double> idle, busy;
  double worst_lag = 0;
  for (const Span& c : calls) {
    bool overlaps = false;
    for (const Span& p : sent) {
      if (c.start < p.end && c.end > p.start) {
        overlaps = true;
        worst_lag = std::max(worst_lag, c.end - p.end);
      }
    }
    (overlaps ? busy : idle).push_back(c.length());
  }
  double slowest_post = 0;
  fmt::print("{} posts of {} MiB from a foreign frame; product page calls every 50 ms\n", posts,
             mib);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    fmt::print("  post {}: answered after {:.0f} ms\n", i + 1, sent[i].length());
    slowest_post = std::max(slowest_post, sent[i].length());
  }
  double worst_call = busy.empty() ? 0 : *std::max_element(busy.begin(), busy.end());
  fmt::print("product calls alone:       {} calls, median {:.1f} ms, max {:.1f} ms\n", idle.size(),
             median(idle), idle.empty() ? 0 : *std::max_element(idle.begin(), idle.end()));
  fmt::print("product calls during posts: {} calls, median {:.1f} ms, max {:.1f} ms\n", busy.size(),
             median(busy), worst_call);
  fmt::print("latest product answer after a post's answer: {:.0f} ms\n", worst_lag);
  fmt::print("worst product call / slowest post (engine hand-over): {:.2f}\n",
             slowest_post > 0 ? worst_call / slowest_post : 0);
  fmt::print("UI process resident: {} MiB at start, {} MiB peak (VmHWM {} MiB)\n", idle_kib / 1024,
             peak_kib / 1024, resident_kib(app->pid(), "VmHWM:") / 1024);
  return 0;
}
