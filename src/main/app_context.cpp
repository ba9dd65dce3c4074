/*
 * Fills a shell::AppContext from compiled-in constants in one pass: product identity and front-end
 * address, embedded assets, package data, the permission catalogue with its resolved grants, and
 * the window icon. build_app_context only supplies the product web address to the shared body.
 * Every parse or resolution failure ends in unrecoverable_stop, so a context that is returned is
 * complete.
 */
#include "main/app_context.h"

#include <fmt/format.h>

#include "base/fatal.h"
#include "main/build_configuration.h"
#include "main/command_grants.h"
#include "main/permission_manifests.h"

namespace lumivex::app {

namespace config = build_configuration;

shell::AppContext build_app_context(shell::EmbeddedAssets assets) {
  return build_app_context_for(config::PRODUCT_WEB_ADDRESS, std::move(assets));
}

shell::AppContext build_app_context_for(std::string_view front_end_address,
                                        shell::EmbeddedAssets assets) {
  shell::AppContext context;

  shell::AppConfiguration& configuration = context.configuration;
  configuration.product_name = std::string(config::PRODUCT_NAME);
  configuration.version = std::string(config::APP_VERSION);
  configuration.identifier = std::string(config::IDENTIFIER);
  // The address is parsed into a URL here rather than kept as text, so a malformed constant stops
  // start-up before the shell is built.
  auto address = shell::parse_url(front_end_address);
  if (!address) {
    unrecoverable_stop(
        fmt::format("invalid front-end address {}: {}", front_end_address, address.error()));
  }
  configuration.front_end_address = std::move(*address);
  configuration.bundle.icons.assign(config::BUNDLE_ICONS.begin(), config::BUNDLE_ICONS.end());

  context.assets = std::move(assets);

  shell::PackageInformation& package = context.package;
  package.name = std::string(config::PACKAGE_NAME);
  auto version = shell::parse_semantic_version(config::PACKAGE_VERSION);
  if (!version) {
    unrecoverable_stop(
        fmt::format("invalid package version {}: {}", config::PACKAGE_VERSION, version.error()));
  }
  package.version = std::move(*version);
  package.authors = config::PACKAGE_AUTHORS;
  package.description = config::PACKAGE_DESCRIPTION;
  package.source_package_name = config::SOURCE_PACKAGE_NAME;

  // The manifests are stored first because grant resolution reads them from the context; a grant
  // that names a reference missing from this catalogue stops start-up below.
  context.permissions.manifests = build_permission_manifests();
  auto grants = resolve_command_grants(context.permissions.manifests, config::GRANTS);
  if (!grants) unrecoverable_stop(fmt::format("invalid command grants: {}", grants.error()));
  context.permissions.grants = std::move(grants->allowed);
  context.permissions.denied = std::move(grants->denied);
  context.permissions.check_own_commands = false;

  // Points into the constant array of 32 by 32 pixels at four bytes each (4096 bytes), which has
  // static storage and outlives the context.
  context.default_window_icon = shell::WindowIcon{
      config::WINDOW_ICON_PIXELS.data(), config::WINDOW_ICON_WIDTH, config::WINDOW_ICON_HEIGHT};
  context.tray_icon.reset();
  context.page_bridge = shell::PageBridgeMode::direct;
  context.global_page_scripts.reset();
  return context;
}

}  // namespace lumivex::app
