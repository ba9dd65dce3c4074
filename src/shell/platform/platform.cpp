/*
 * Copies the product name, identifier, package name, version text and default window icon from the
 * application context.
 */
#include "shell/platform/platform.h"

namespace lumivex::shell {

PlatformSettings platform_settings(const AppContext& context) {
  return {context.configuration.product_name, context.configuration.identifier,
          context.package.name, context.package.version.text(), context.default_window_icon};
}

}  // namespace lumivex::shell
