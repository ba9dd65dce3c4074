// The standard folders that pages ask for by name (resolve_directory), as a
// Linux desktop places them:
// - base folders from the XDG base-directory variables, each used only when
//   it holds an absolute path, else the standard fall-back: config
//   ($XDG_CONFIG_HOME, ~/.config), data and localData ($XDG_DATA_HOME,
//   ~/.local/share), cache ($XDG_CACHE_HOME, ~/.cache), runtime
//   ($XDG_RUNTIME_DIR, no fall-back), temp ($TMPDIR, /tmp); font is
//   <data>/fonts, executable ~/.local/bin, home the home folder;
// - the user's folders (audio, desktop, document, download, picture, public,
//   template, video) from the user-dirs file <config>/user-dirs.dirs; desktop
//   falls back to ~/Desktop, the others have none;
// - the application's folders, named by its identifier: appConfig
//   <config>/<id>, appData and appLocalData <data>/<id>, appCache
//   <cache>/<id>, appLog <data>/<id>/logs;
// - resource, the installed data folder: <prefix>/share/<program name> for a
//   program installed as <prefix>/bin/<program name>, else the program's own
//   folder (a plain build).
// Pure given its PathEnvironment; callable from the thread that may use it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "shell/plugins/path_environment.h"

namespace lumivex::shell {

enum class StandardFolder {
  audio,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  template_folder,
};

// The names pages use ("audio", ..., "localData", "appConfig", ...), in the
// order above.
std::span<const std::string_view> standard_folder_names();

std::optional<StandardFolder> standard_folder_named(std::string_view name);
std::string_view standard_folder_name(StandardFolder folder);

// The folder's path (bytes as the system gives them), or a text saying why
// this system has none.
tl::expected<std::string, std::string> standard_folder(StandardFolder folder,
                                                       const PathEnvironment& environment,
                                                       std::string_view app_identifier);

}  // namespace lumivex::shell
