// bridge_bench: round trips of the page-to-native bridge against the
// engine's bare transports, measured by a page (bridge_bench.html) in the
// same run under a private Xvfb display.
//
// Each round loads the page twice: in the Lumivex shell harness, where it
// awaits `plugin:app|version` calls one after another, and in
// bare_transport_host, where it makes the same calls over a custom-scheme
// fetch and over a script message with a reply (and, for reference, over a
// script message whose JSON text the native side reads, which the bare
// handler does not, and over one answered with the engine's plain-text
// reply, as the bridge answers). The rounds alternate the two hosts (and
// which goes first); the table shows the median of the rounds for every
// measurement the page reports, then for each load the bridge's rate as a
// share of each row's.
//
// Usage: bridge_bench [--rounds N] [--small CALLS] [--large CALLS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e/app_fixture.h"
#include "e2e/app_page_server.h"
#include "e2e/app_process.h"

namespace {

using namespace std::chrono_literals;
using lumivex::test::AppEnvironment;
using lumivex::test::GuiProcess;
using lumivex::test::PageServer;
using nlohmann::json;

struct Options {
  int rounds = 5;
  int small = 2000;
  int large = 200;
};

struct Host {
  std::string name;  // as the page knows it
  std::string program;
  // The program's arguments for a page address.
  std::vector<std::string> (*args)(const std::string& url);
};

std::vector<std::string> harness_args(const std::string& url) { return {"--front-end", url}; }
std::vector<std::string> bare_args(const std::string& url) { return {url}; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of one measurement over the rounds.
struct Series {
  std::vector<double> rate, p50_ms, p99_ms;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    int value = std::atoi(argv[i + 1]);
    if (value <= 0) return false;
    if (std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = value;
    } else if (std::strcmp(argv[i], "--small") == 0) {
      options.small = value;
    } else if (std::strcmp(argv[i], "--large") == 0) {
      options.large = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: bridge_bench [--rounds N] [--small CALLS] [--large CALLS]\n");
    return 2;
  }
  AppEnvironment environment;
  if (!environment.display().started()) {
    std::fprintf(stderr, "bridge_bench: Xvfb did not start\n");
    return 1;
  }
  PageServer server;
  std::string page = lumivex::test::read_text_file(LUMIVEX_BRIDGE_BENCH_PAGE);
  if (page.empty()) {
    std::fprintf(stderr, "bridge_bench: cannot read %s\n", LUMIVEX_BRIDGE_BENCH_PAGE);
    return 1;
  }
  // Cross-origin isolation gives the page's clock a 20 us step instead of 1 ms.
  server.add_page(
      "/bench.html", page,
      {"Cross-Origin-Opener-Policy: same-origin", "Cross-Origin-Embedder-Policy: require-corp"});

  const Host hosts[] = {{"shell", LUMIVEX_HARNESS_BINARY, harness_args},
                        {"bare", LUMIVEX_BARE_TRANSPORT_HOST, bare_args}};
  // (transport, load) -> figures, in the order first reported.
  std::vector<std::pair<std::string, std::string>> order;
  std::map<std::pair<std::string, std::string>, Series> series;
  double clock_step_ms = 0;

  for (int round = 0; round < options.rounds; ++round) {
    // Odd rounds start with the other host, so that neither always runs
    // first.
    for (int turn = 0; turn < 2; ++turn) {
      const Host& host = hosts[(turn + round) % 2];
      std::string key = fmt::format("{}-{}", host.name, round);
      std::string url = server.url(fmt::format("/bench.html?host={}&key={}&small={}&large={}",
                                               host.name, key, options.small, options.large));
      GuiProcess process(host.program, host.args(url), environment.variables(),
                         environment.home().path());
      auto reported = server.wait_for_report(key, 600s);
      if (!reported) {
        std::fprintf(stderr, "bridge_bench: no results from %s\n%s", host.name.c_str(),
                     process.stderr_text().c_str());
        return 1;
      }
      json results = json::parse(*reported, nullptr, false);
      if (results.is_discarded() || results.contains("error")) {
        std::fprintf(stderr, "bridge_bench: %s failed: %s\n", host.name.c_str(), reported->c_str());
        return 1;
      }
      clock_step_ms = std::max(clock_step_ms, results.value("clock_step_ms", 0.0));
      for (const auto& m : results["measurements"]) {
        auto id = std::make_pair(m["transport"].get<std::string>(), m["load"].get<std::string>());
        if (!series.contains(id)) order.push_back(id);
        Series& s = series[id];
        s.rate.push_back(m["rate"].get<double>());
        s.p50_ms.push_back(m["p50_ms"].get<double>());
        s.p99_ms.push_back(m["p99_ms"].get<double>());
      }
      std::fprintf(stderr, "round %d/%d: %s done\n", round + 1, options.rounds, host.name.c_str());
    }
  }

  std::printf(
      "bridge_bench: %d rounds, %d small calls and %d calls with a 1 MiB argument each;"
      " medians; performance.now() step %.3f ms\n\n",
      options.rounds, options.small, options.large, clock_step_ms);
  std::printf(
      "| transport | load | round trips/s | p50 | p99 |\n| --- | --- | --- | --- | --- |\n");
  for (const auto& id : order) {
    const Series& s = series[id];
    std::printf("| %s | %s | %.0f | %.3f ms | %.3f ms |\n", id.first.c_str(), id.second.c_str(),
                median(s.rate), median(s.p50_ms), median(s.p99_ms));
  }
  std::printf("\n");
  // The bridge against each bare transport and the faster of them, load by load.
  for (const auto& id : order) {
    if (id.first != "bridge") continue;
    double bridge = median(series[id].rate);
    std::string line = id.second + ":";
    std::string fastest;
    double fastest_rate = 0;
    for (const auto& [transport, load] : order) {
      if (load != id.second || transport == "bridge") continue;
      double rate = median(series[{transport, load}].rate);
      line += fmt::format(" bridge at {:.0f}% of {};", 100 * bridge / rate, transport);
      // The goal is set against the engine's two bare transports only.
      if ((transport == "scheme" || transport == "message") && rate > fastest_rate) {
        fastest_rate = rate;
        fastest = transport;
      }
    }
    if (fastest.empty()) continue;
    std::printf("%s the faster bare transport is %s (goal: the bridge at 90%% of it or more)\n",
                line.c_str(), fastest.c_str());
  }
  return 0;
}
