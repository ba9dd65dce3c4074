// The one version: config/lumivex.json's "version" is what the companion's
// /ping reports, what the HTTPS client sends in its User-Agent and what the
// About dialog shows (the application context's package version).
#include "product/version.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "https_client/https_client.h"
#include "ingest/ping.h"
#include "main/app_context.h"

namespace lumivex {
namespace {

nlohmann::json read_configuration() {
  std::ifstream in(std::string(LUMIVEX_SOURCE_DIR) + "/config/lumivex.json", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return nlohmann::json::parse(text, nullptr, false);
}

TEST(ProductVersion, PingUserAgentAndAboutShowTheConfiguredVersion) {
  nlohmann::json configuration = read_configuration();
  ASSERT_TRUE(configuration.is_object());
  ASSERT_TRUE(configuration["version"].is_string());
  const std::string version = configuration["version"];
  EXPECT_EQ(product::VERSION, version);

  ingest::HandlerResult ping = ingest::handle_ping();
  EXPECT_EQ(nlohmann::json::parse(ping.body)["version"], version);

  EXPECT_EQ(std::string(https::kUserAgent), "lumivex-ingest/" + version);

  shell::AppContext context = app::build_app_context({});
  EXPECT_EQ(context.package.version.text(), version);
  EXPECT_EQ(context.configuration.version, version);
  // Linux packages take their release number from the same bundle settings.
  EXPECT_EQ(context.configuration.bundle.linux_release, configuration["bundle"]["linuxRelease"]);
}

}  // namespace
}  // namespace lumivex
