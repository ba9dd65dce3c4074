// The main window: label "main", the product's web application, the page
// flag and the persistent website data store.
//
// create_main_window() is the setup step that start-up registers with the
// shell; the shell calls it once on the main thread when the event loop is
// ready.
#pragma once

#include <string_view>

#include <tl/expected.hpp>

#include "shell/app.h"
#include "shell/error.h"
#include "shell/window_builder.h"
#include "shell/window_settings.h"

namespace lumivex::app {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Lumivex";
inline constexpr shell::LogicalSize MAIN_WINDOW_INNER_SIZE{1280, 840};
inline constexpr shell::LogicalSize MAIN_WINDOW_MIN_INNER_SIZE{960, 600};
inline constexpr std::string_view DESKTOP_FLAG_SCRIPT = "window.__LUMIVEX_DESKTOP__ = true;";
// "LUMIVEX!" and eight fixed bytes; never change them, or returning users
// lose the page's stored data.
inline constexpr shell::DataStoreIdentifier WEBSITE_DATA_STORE_ID = {
    'L', 'U', 'M', 'I', 'V', 'E', 'X', '!', 0x3c, 0x91, 0x5e, 0x07, 0xa2, 0x4d, 0xb8, 0x16};

// The setup step: the window on the product web address.
tl::expected<void, shell::Error> create_main_window(shell::AppHandle& app);

// The same window on another page address (test harnesses only).
tl::expected<void, shell::Error> create_main_window_at(shell::AppHandle& app,
                                                       std::string_view page_address);

// Applies every main-window setting except the label and page.
void apply_main_window_settings(shell::WindowBuilder& builder);

}  // namespace lumivex::app
