/*
 * Makes the GTK platform object that the shell builds its services from. make_gtk_platform
 * initializes GTK, names the application and creates the PlatformState, which is never freed.
 * GtkPlatform hands that one state to every service maker, so all services share it. The
 * application service is made once in the constructor and returned by reference, while each other
 * make_ call builds a new service.
 */
#include "shell/gtk/platform-gtk.h"

#include <utility>

#include "shell/gtk/platform_state-gtk.h"

namespace lumivex::shell {
namespace {

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(PlatformState& state)
      : state_(state), application_(make_gtk_application_service(state)) {}

  ApplicationService& application() override { return *application_; }
  std::unique_ptr<WindowService> make_window_service() override {
    return make_gtk_window_service(state_);
  }
  std::unique_ptr<WebviewService> make_webview_service(bool developer_tools) override {
    return make_gtk_webview_service(state_, developer_tools);
  }
  std::shared_ptr<PageCallbackService> make_page_callbacks() override {
    return make_gtk_page_callback_service(state_);
  }
  std::shared_ptr<MenuService> make_menu_service(
      std::shared_ptr<PageCallbackService> callbacks) override {
    return make_gtk_menu_service(state_, std::move(callbacks));
  }
  std::unique_ptr<ImageDecoderService> make_image_decoder() override {
    return make_gtk_image_decoder_service();
  }
  // A later connection replaces the earlier one in the shared state.
  void connect(ShellConnection connection) override { state_.shell = std::move(connection); }

 private:
  PlatformState& state_;
  std::unique_ptr<ApplicationService> application_;
};

}  // namespace

tl::expected<std::unique_ptr<Platform>, Error> make_gtk_platform(PlatformSettings settings) {
  // No process arguments are handed over: the application reads none.
  if (!gtk_init_check(nullptr, nullptr)) {
    // gtk_init_check returns false instead of aborting when no display can be opened, so the
    // failure reaches the caller as an Error.
    return tl::unexpected(Error{"failed to initialize GTK: cannot open the display"});
  }
  // The product name stands for the bundle name that macOS would report.
  g_set_application_name(settings.product_name.c_str());
  // Never freed, so the references that GtkPlatform and the services keep stay valid until the
  // process exits.
  auto* state = new PlatformState();  // lives until the process ends
  state->settings = std::move(settings);
  return std::make_unique<GtkPlatform>(*state);
}

}  // namespace lumivex::shell
