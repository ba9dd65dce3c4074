// The shell's window builder: one window with one web view, made from a
// label and a page address, with setters for the window's settings. Main
// thread only (build() creates the window through the platform's
// application service).
#pragma once

#include <string>

#include <tl/expected.hpp>

#include "shell/app.h"
#include "shell/error.h"
#include "shell/window_settings.h"

namespace lumivex::shell {

class WindowBuilder {
 public:
  // The web view carries the window's label.
  WindowBuilder(AppHandle& app, std::string label, Url page);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double min_width, double min_height);
  WindowBuilder& resizable(bool resizable);
  WindowBuilder& centred(bool centred);
  WindowBuilder& initialization_script(std::string text, bool main_frame_only);
  WindowBuilder& data_store_identifier(const DataStoreIdentifier& id);

  const WindowSettings& settings() const { return settings_; }

  // Creates and shows the window; the error is the shell's, for the caller
  // to pass on unchanged.
  tl::expected<void, Error> build();

 private:
  AppHandle app_;
  WindowSettings settings_;
};

}  // namespace lumivex::shell
