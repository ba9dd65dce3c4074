/*
 * Creates the main window. The page address is parsed, a builder is made with the "main" label,
 * the shared settings are applied and the window is built. create_main_window follows the same
 * path on the product web address.
 */
#include "main/main_window.h"

#include <fmt/format.h>

#include "base/fatal.h"
#include "main/build_configuration.h"

namespace lumivex::app {

void apply_main_window_settings(shell::WindowBuilder& builder) {
  builder.title(std::string(MAIN_WINDOW_TITLE))
      .inner_size(MAIN_WINDOW_INNER_SIZE.width, MAIN_WINDOW_INNER_SIZE.height)
      .min_inner_size(MAIN_WINDOW_MIN_INNER_SIZE.width, MAIN_WINDOW_MIN_INNER_SIZE.height)
      .resizable(true)
      .centred(true)
      .initialization_script(std::string(DESKTOP_FLAG_SCRIPT), /*main_frame_only=*/true)
      .data_store_identifier(WEBSITE_DATA_STORE_ID);
}

tl::expected<void, shell::Error> create_main_window_at(shell::AppHandle& app,
                                                       std::string_view page_address) {
  auto page = shell::parse_url(page_address);
  // A bad address stops the process here instead of becoming a shell::Error for the setup step.
  if (!page) unrecoverable_stop(fmt::format("static Lumivex URL is valid: {}", page.error()));
  shell::WindowBuilder builder(app, std::string(MAIN_WINDOW_LABEL), std::move(*page));
  apply_main_window_settings(builder);
  return builder.build();
}

tl::expected<void, shell::Error> create_main_window(shell::AppHandle& app) {
  return create_main_window_at(app, build_configuration::PRODUCT_WEB_ADDRESS);
}

}  // namespace lumivex::app
