/*
 * Collects one window's settings through chained setters, each returning *this, then hands them to
 * the application service's create_window() in build(). The constructor fixes the label and page,
 * and every other field keeps its WindowSettings default unless a setter changes it.
 */
#include "shell/window_builder.h"

#include <utility>

namespace lumivex::shell {

WindowBuilder::WindowBuilder(AppHandle& app, std::string label, Url page) : app_(app) {
  settings_.label = std::move(label);
  settings_.page = std::move(page);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  settings_.title = std::move(title);
  return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  settings_.inner_size = {width, height};
  return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double min_width, double min_height) {
  // Setting this makes the optional present; without the call, the window has no minimum size.
  settings_.min_inner_size = LogicalSize{min_width, min_height};
  return *this;
}

WindowBuilder& WindowBuilder::resizable(bool resizable) {
  settings_.resizable = resizable;
  return *this;
}

WindowBuilder& WindowBuilder::centred(bool centred) {
  settings_.centred = centred;
  return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string text, bool main_frame_only) {
  // Each call appends, so scripts are kept in call order and repeats are kept.
  settings_.initialization_scripts.push_back({std::move(text), main_frame_only});
  return *this;
}

WindowBuilder& WindowBuilder::data_store_identifier(const DataStoreIdentifier& id) {
  settings_.data_store = id;
  return *this;
}

tl::expected<void, Error> WindowBuilder::build() {
  // The collected settings stay in the builder after the call.
  return app_.application().create_window(settings_);
}

}  // namespace lumivex::shell
