/*
 * Resolves each StandardFolder to a path from a PathEnvironment by XDG rules. An enumerator's
 * value is its index in kNames, which ties names and enumerators in both directions.
 * standard_folder sends the eight user folders to user_folder and switches on the rest;
 * FolderRules builds app folders from base folders with inside, which passes a root's refusal
 * through unchanged. Paths taken from a variable or HOME go through folder_path, so they come back
 * normalised without a trailing slash.
 */
#include "shell/plugins/standard_folders.h"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "shell/plugins/lexical_path.h"
#include "shell/plugins/user_dirs_file.h"

namespace lumivex::shell {
namespace {

using FolderResult = tl::expected<std::string, std::string>;

// The order must match the StandardFolder enumerators exactly, since both lookups cast between
// index and enumerator; 23 is the enumerator count.
constexpr std::array<std::string_view, 23> kNames = {
    "audio",  "cache",   "config",     "data", "localData", "document", "download",     "picture",
    "public", "video",   "resource",   "temp", "appConfig", "appData",  "appLocalData", "appCache",
    "appLog", "desktop", "executable", "font", "home",      "runtime",  "template",
};

// The user-dirs key of each user folder.
std::optional<std::string_view> user_dirs_key(StandardFolder folder) {
  switch (folder) {
    case StandardFolder::audio:
      return "XDG_MUSIC_DIR";
    case StandardFolder::desktop:
      return "XDG_DESKTOP_DIR";
    case StandardFolder::document:
      return "XDG_DOCUMENTS_DIR";
    case StandardFolder::download:
      return "XDG_DOWNLOAD_DIR";
    case StandardFolder::picture:
      return "XDG_PICTURES_DIR";
    case StandardFolder::public_share:
      return "XDG_PUBLICSHARE_DIR";
    case StandardFolder::template_folder:
      return "XDG_TEMPLATES_DIR";
    case StandardFolder::video:
      return "XDG_VIDEOS_DIR";
    default:
      return std::nullopt;
  }
}

// The folder's path normalised, without a trailing slash (except "/").
std::string folder_path(std::string_view text) {
  std::string path = path_normalize(text);
  // Example: if normalising gives "/home/u/", the result is "/home/u"; a bare "/" is left as it
  // is.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class FolderRules {
 public:
  FolderRules(const PathEnvironment& environment, std::string_view app_identifier)
      : environment_(environment), app_identifier_(app_identifier) {}

  FolderResult home() const {
    auto home = environment_.home_folder();
    if (!home) return tl::unexpected(std::string("the home folder is not known: HOME is not set"));
    // A relative HOME is refused, not joined onto the working folder.
    if (!path_is_absolute(*home)) {
      return tl::unexpected(fmt::format("the home folder `{}` is not an absolute path", *home));
    }
    return folder_path(*home);
  }

  // The variable's value when it is an absolute path, else ~/<fallback>.
  FolderResult base(std::string_view variable, std::string_view fallback) const {
    // A set but relative variable is ignored like an unset one: XDG_CONFIG_HOME="cfg" gives
    // ~/.config.
    if (auto value = absolute_variable(variable)) return *value;
    return under_home(fallback);
  }

  FolderResult under_home(std::string_view relative) const { return inside(home(), relative); }

  FolderResult config() const { return base("XDG_CONFIG_HOME", ".config"); }
  FolderResult data() const { return base("XDG_DATA_HOME", ".local/share"); }
  FolderResult cache() const { return base("XDG_CACHE_HOME", ".cache"); }

  FolderResult runtime() const {
    if (auto value = absolute_variable("XDG_RUNTIME_DIR")) return *value;
    return tl::unexpected(
        std::string("this system has no runtime folder: XDG_RUNTIME_DIR is not set to an "
                    "absolute path"));
  }

  // temp never fails: without an absolute TMPDIR it is /tmp.
  FolderResult temp() const { return absolute_variable("TMPDIR").value_or("/tmp"); }

  // <root>/<relative>, when there is a root.
  static FolderResult inside(const FolderResult& root, std::string_view relative) {
    // A refusal passes through unchanged, so appLog with no HOME and no absolute XDG_DATA_HOME
    // reports the HOME message, not one about logs.
    if (!root) return root;
    return joined(*root, relative);
  }

  FolderResult app_folder(const FolderResult& root) const { return inside(root, app_identifier_); }

  FolderResult user_folder(StandardFolder folder, std::string_view key) const {
    // HOME is required first, even when XDG_CONFIG_HOME is absolute, because the entry lookup is
    // given the home folder.
    auto root = home();
    if (!root) return root;
    auto config_folder = config();
    if (!config_folder) return config_folder;
    std::string file = joined(*config_folder, "user-dirs.dirs");
    // An absent or unreadable file and a missing key both fall through to the same fall-back
    // below.
    if (auto text = environment_.read_text_file(file)) {
      if (auto entry = user_dirs_entry(*text, key, *root)) return *entry;
    }
    // Only desktop has a default: with no file, desktop is ~/Desktop, while document is refused
    // naming XDG_DOCUMENTS_DIR and the file's path.
    if (folder == StandardFolder::desktop) return joined(*root, "Desktop");
    return tl::unexpected(fmt::format("this user has no {} folder: {} is not set in {}",
                                      standard_folder_name(folder), key, file));
  }

  // <prefix>/share/<name> for <prefix>/bin/<name>, else the program's folder.
  FolderResult resource() const {
    auto program = environment_.executable_file();
    if (!program) {
      return tl::unexpected(fmt::format("the resource folder is not known: {}", program.error()));
    }
    std::string folder = path_dirname(*program);
    // Example: /usr/bin/app gives /usr/share/app; /home/u/build/app gives /home/u/build.
    if (path_basename(folder) != "bin") return folder;
    return joined(path_dirname(folder), "share/" + path_basename(*program));
  }

  FolderResult executable() const { return under_home(".local/bin"); }

 private:
  std::optional<std::string> absolute_variable(std::string_view name) const {
    auto value = environment_.variable(name);
    if (!value || !path_is_absolute(*value)) return std::nullopt;
    return folder_path(*value);
  }

  static std::string joined(std::string_view folder, std::string_view relative) {
    std::string parts[] = {std::string(folder), std::string(relative)};
    return path_join(parts);
  }

  const PathEnvironment& environment_;
  std::string_view app_identifier_;
};

}  // namespace

std::span<const std::string_view> standard_folder_names() { return kNames; }

std::optional<StandardFolder> standard_folder_named(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // Exact, case-sensitive match: "appConfig" finds app_config, "appconfig" finds nothing.
    if (kNames[i] == name) return static_cast<StandardFolder>(i);
  }
  return std::nullopt;
}

std::string_view standard_folder_name(StandardFolder folder) {
  // No range check: folder must be one of the 23 enumerators.
  return kNames[static_cast<std::size_t>(folder)];
}

tl::expected<std::string, std::string> standard_folder(StandardFolder folder,
                                                       const PathEnvironment& environment,
                                                       std::string_view app_identifier) {
  FolderRules rules(environment, app_identifier);
  // User folders are answered before the switch, which is why their cases there only break.
  if (auto key = user_dirs_key(folder)) return rules.user_folder(folder, *key);
  switch (folder) {
    case StandardFolder::cache:
      return rules.cache();
    case StandardFolder::config:
      return rules.config();
    case StandardFolder::data:
    // localData and appLocalData share data's rule, so for one environment they equal data and
    // appData.
    case StandardFolder::local_data:
      return rules.data();
    case StandardFolder::resource:
      return rules.resource();
    case StandardFolder::temp:
      return rules.temp();
    case StandardFolder::app_config:
      return rules.app_folder(rules.config());
    case StandardFolder::app_data:
    case StandardFolder::app_local_data:
      return rules.app_folder(rules.data());
    case StandardFolder::app_cache:
      return rules.app_folder(rules.cache());
    case StandardFolder::app_log:
      return FolderRules::inside(rules.app_folder(rules.data()), "logs");
    case StandardFolder::executable:
      return rules.executable();
    case StandardFolder::font:
      return FolderRules::inside(rules.data(), "fonts");
    case StandardFolder::home:
      return rules.home();
    case StandardFolder::runtime:
      return rules.runtime();
    case StandardFolder::audio:
    case StandardFolder::desktop:
    case StandardFolder::document:
    case StandardFolder::download:
    case StandardFolder::picture:
    case StandardFolder::public_share:
    case StandardFolder::template_folder:
    case StandardFolder::video:
      break;  // user folders, answered above
  }
  return tl::unexpected(fmt::format("no rule for the {} folder", standard_folder_name(folder)));
}

}  // namespace lumivex::shell
