/*
 * Builds a main window on a fake application service with the product web address and applies
 * apply_main_window_settings to it, then compares every resulting setting with a fixed value.
 * Further tests check the layout of the website data store identifier and show that a page address
 * that cannot be parsed stops the process.
 */
#include "main/main_window.h"

#include <gtest/gtest.h>

#include "main/build_configuration.h"
#include "shell/platform/application_service-fake.h"

namespace lumivex::app {
namespace {

TEST(MainWindow, SettingsAreTheFixedValues) {
  shell::FakeApplicationService application;
  shell::AppHandle handle(application);
  auto page = shell::parse_url(build_configuration::PRODUCT_WEB_ADDRESS);
  ASSERT_TRUE(page);
  shell::WindowBuilder builder(handle, std::string(MAIN_WINDOW_LABEL), *page);
  apply_main_window_settings(builder);
  const shell::WindowSettings& settings = builder.settings();
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.page.href(), build_configuration::PRODUCT_WEB_ADDRESS);
  EXPECT_EQ(settings.title, "Lumivex");
  EXPECT_EQ(settings.inner_size.width, 1280);
  EXPECT_EQ(settings.inner_size.height, 840);
  ASSERT_TRUE(settings.min_inner_size);
  EXPECT_EQ(settings.min_inner_size->width, 960);
  EXPECT_EQ(settings.min_inner_size->height, 600);
  EXPECT_TRUE(settings.resizable);
  EXPECT_TRUE(settings.centred);
  ASSERT_EQ(settings.initialization_scripts.size(), 1u);
  EXPECT_EQ(settings.initialization_scripts[0].text, "window.__LUMIVEX_DESKTOP__ = true;");
  // The length is asserted as well as the text, so the script must be exactly these 34 bytes, with
  // nothing such as a trailing newline added.
  EXPECT_EQ(settings.initialization_scripts[0].text.size(), 34u);
  EXPECT_TRUE(settings.initialization_scripts[0].main_frame_only);
  ASSERT_TRUE(settings.data_store);
  EXPECT_EQ(*settings.data_store, WEBSITE_DATA_STORE_ID);
}

TEST(MainWindow, DataStoreIdentifierStartsWithTheProductMarker) {
  // Only the first 8 of the 16 bytes are compared; the rest of the identifier is left unchecked.
  std::string head(WEBSITE_DATA_STORE_ID.begin(), WEBSITE_DATA_STORE_ID.begin() + 8);
  EXPECT_EQ(head, "LUMIVEX!");
  EXPECT_EQ(WEBSITE_DATA_STORE_ID.size(), 16u);
}

TEST(MainWindowDeathTest, AnUnparsablePageAddressIsAnUnrecoverableStop) {
  shell::FakeApplicationService application;
  shell::AppHandle handle(application);
  // The death output must contain this prefix, so an unparsable address ends the process rather
  // than returning an error.
  EXPECT_DEATH((void)create_main_window_at(handle, "not an address"),
               "static Lumivex URL is valid: ");
}

}  // namespace
}  // namespace lumivex::app
