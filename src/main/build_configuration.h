// The build configuration (config/lumivex.json), compiled in: the generator in
// tools/gen_app_context writes the definitions at build time. Constant data,
// readable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "main/command_grants.h"

namespace lumivex::app::build_configuration {

extern const std::string_view PRODUCT_NAME;
extern const std::string_view APP_VERSION;
extern const std::string_view IDENTIFIER;
extern const std::string_view PRODUCT_WEB_ADDRESS;
extern const std::span<const std::string_view> BUNDLE_ICONS;

extern const std::string_view PACKAGE_NAME;
extern const std::string_view PACKAGE_VERSION;
extern const std::string_view PACKAGE_AUTHORS;
extern const std::string_view PACKAGE_DESCRIPTION;
extern const std::string_view SOURCE_PACKAGE_NAME;

extern const std::span<const GrantDeclaration> GRANTS;

inline constexpr std::uint32_t WINDOW_ICON_WIDTH = 32;
inline constexpr std::uint32_t WINDOW_ICON_HEIGHT = 32;
extern const std::array<std::uint8_t, WINDOW_ICON_WIDTH * WINDOW_ICON_HEIGHT * 4>
    WINDOW_ICON_PIXELS;

}  // namespace lumivex::app::build_configuration
