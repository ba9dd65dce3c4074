/*
 * Checks how parse_harness_options turns an argument list into settings. It covers the defaults,
 * each accepted option, and a table of argument lists that must be refused. The parser returns an
 * expected-like result: the tests dereference it for settings and the help flag, and read error()
 * for the refusal message. Options are given as a separate flag and value, and every flag needs
 * its value.
 */
#include "ingest/harness_options.h"

#include <chrono>

#include <gtest/gtest.h>

namespace lumivex::ingest {
namespace {

using Args = std::vector<std::string_view>;

// An empty argument list must yield the built-in settings: only the Dropbox connect limit is set
// here, and the send and read limits match a default https::TimeLimits.
TEST(HarnessOptions, DefaultsAreTheBuildSettings) {
  auto options = parse_harness_options({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->settings.port, 47821);
  EXPECT_EQ(options->settings.volumes_dir, "/Volumes");
  EXPECT_EQ(options->settings.dropbox.api_base, "https://content.dropboxapi.com");
  EXPECT_FALSE(options->settings.dropbox.ca_file);
  EXPECT_EQ(options->settings.dropbox.limits.connect, std::chrono::seconds(30));
  EXPECT_EQ(options->settings.dropbox.limits.send, https::TimeLimits().send);
  EXPECT_EQ(options->settings.dropbox.limits.read, https::TimeLimits().read);
  EXPECT_EQ(options->settings.http.head_time_limit, std::chrono::seconds(30));
  EXPECT_EQ(options->settings.http.body_idle_limit, std::chrono::seconds(10));
  EXPECT_EQ(options->settings.http.send_limit, std::chrono::seconds(30));
  EXPECT_FALSE(options->help);
}

// Each option overrides one field, and all of them can appear together in one call.
TEST(HarnessOptions, AcceptedOptions) {
  auto options =
      parse_harness_options(Args{"--port", "0", "--volumes-dir", "/tmp/v", "--dropbox-url",
                                 "https://127.0.0.1:8443/", "--dropbox-ca", "/tmp/ca.pem"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->settings.port, 0);
  EXPECT_EQ(options->settings.volumes_dir, "/tmp/v");
  // The trailing slash of --dropbox-url is dropped, so the stored base ends at the authority.
  EXPECT_EQ(options->settings.dropbox.api_base, "https://127.0.0.1:8443");
  EXPECT_EQ(options->settings.dropbox.ca_file, "/tmp/ca.pem");
  // 65535 is the top of the accepted port range; 65536 is refused in RefusedOptions.
  EXPECT_EQ(parse_harness_options(Args{"--port", "65535"})->settings.port, 65535);
  // HTTP limits are given in milliseconds, and 1 is the smallest allowed value.
  auto limits = parse_harness_options(Args{"--head-limit-ms", "1500", "--body-idle-limit-ms", "1",
                                           "--body-time-limit-ms", "700", "--send-limit-ms", "250",
                                           "--idle-limit-ms", "900"});
  ASSERT_TRUE(limits) << limits.error();
  EXPECT_EQ(limits->settings.http.head_time_limit, std::chrono::milliseconds(1500));
  EXPECT_EQ(limits->settings.http.body_idle_limit, std::chrono::milliseconds(1));
  EXPECT_EQ(limits->settings.http.body_time_limit, std::chrono::milliseconds(700));
  EXPECT_EQ(limits->settings.http.send_limit, std::chrono::milliseconds(250));
  EXPECT_EQ(limits->settings.http.idle_limit, std::chrono::milliseconds(900));
  // --help takes no value and only sets the help flag.
  EXPECT_TRUE(parse_harness_options(Args{"--help"})->help);
}

// The three Dropbox timeouts are set separately, and the total limit keeps its default because no
// option changes it.
TEST(HarnessOptions, DropboxTimeLimits) {
  auto options =
      parse_harness_options(Args{"--dropbox-connect-timeout-ms", "250", "--dropbox-send-timeout-ms",
                                 "300", "--dropbox-read-timeout-ms", "4000000000"});
  ASSERT_TRUE(options) << options.error();
  const auto& limits = options->settings.dropbox.limits;
  EXPECT_EQ(limits.connect, std::chrono::milliseconds(250));
  EXPECT_EQ(limits.send, std::chrono::milliseconds(300));
  // 4000000000 is accepted, but 5000000000 is refused below, so the upper bound for this option
  // lies between them.
  EXPECT_EQ(limits.read, std::chrono::milliseconds(4000000000));
  EXPECT_EQ(limits.total, https::TimeLimits().total);

  // A refusal message names the option and quotes the rejected text.
  EXPECT_EQ(parse_harness_options(Args{"--dropbox-send-timeout-ms", "0"}).error(),
            R"(--dropbox-send-timeout-ms needs a number of milliseconds from 1 up, not "0")");
}

TEST(HarnessOptions, RefusedOptions) {
  // The refused inputs are: a flag with no value, an empty value, signs, units, decimals, hex,
  // out-of-range numbers (65536 for port, 4294967296 = 2^32 for send-limit), non-https or
  // empty-host or path-bearing Dropbox URLs, unknown flags, bare positionals, and the --flag=value
  // form.
  const Args refused[] = {
      {"--port"},
      {"--port", ""},
      {"--port", "-1"},
      {"--port", "65536"},
      {"--port", "80x"},
      {"--port", "0x10"},
      {"--volumes-dir", ""},
      {"--dropbox-url", "http://127.0.0.1:8443"},
      {"--dropbox-url", "https://"},
      {"--dropbox-url", "https://host:1/path"},
      {"--dropbox-ca"},
      {"--verbose"},
      {"47821"},
      {"--port=47821"},
      {"--dropbox-connect-timeout-ms"},
      {"--dropbox-connect-timeout-ms", ""},
      {"--dropbox-send-timeout-ms", "-5"},
      {"--dropbox-send-timeout-ms", "1.5"},
      {"--dropbox-read-timeout-ms", "0"},
      {"--dropbox-read-timeout-ms", "5000000000"},
      {"--dropbox-read-timeout-ms", "10s"},
      {"--dropbox-timeout-ms", "10"},
      {"--head-limit-ms"},
      {"--head-limit-ms", "0"},
      {"--body-idle-limit-ms", "-5"},
      {"--send-limit-ms", "1s"},
      {"--send-limit-ms", "4294967296"},
      {"--body-time-limit-ms", "0"},
      {"--idle-limit-ms"},
      {"--idle-limit-ms", "75s"},
  };
  for (const auto& args : refused) {
    auto options = parse_harness_options(args);
    // The first argument is streamed so a failure shows which case broke; the empty check guards
    // args[0].
    EXPECT_FALSE(options) << (args.empty() ? "" : args[0]);
    if (!options) {
      // Every refusal must carry a non-empty message.
      EXPECT_FALSE(options.error().empty());
    }
  }
}

}  // namespace
}  // namespace lumivex::ingest
