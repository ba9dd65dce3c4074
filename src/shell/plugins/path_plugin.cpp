/*
 * Implements the "path" commands as rows that TablePlugin dispatches; each handler reads its
 * arguments through CommandArgs and returns a JSON reply or an error text. Lexical operations come
 * from lexical_path; resolve and resolve_directory also ask the PathEnvironment in PathPluginState
 * for the current folder or a standard folder and pass what the system gives through carried
 * first. path_commands lists the same rows as the "core:path" namespace.
 */
#include "shell/plugins/path_plugin.h"

#include <fmt/format.h>

#include "base/utf8_text.h"
#include "shell/plugins/command_args.h"
#include "shell/plugins/lexical_path.h"
#include "shell/plugins/standard_folders.h"

namespace lumivex::shell {

// Shared by every handler: the identifier handed to standard_folder and the environment the folder
// lookups query.
struct PathPluginState {
  std::string app_identifier;
  std::unique_ptr<PathEnvironment> environment;
};

namespace {

// A path taken from the system (not from the page) that the reply must carry
// unaltered; refused when it is not UTF-8.
CommandResult carried(std::string path, std::string_view what) {
  if (!is_utf8(path)) {
    // The bad bytes are shown escaped in the message rather than raw.
    return tl::unexpected(fmt::format("{} `{}` is not valid UTF-8 and cannot be passed to the page",
                                      what, utf8_escaped(path)));
  }
  return path;
}

// The command's `path` argument given to `operation`.
template <class Operation>
CommandResult on_path(const CommandRequest& request, Operation operation) {
  // A missing or non-string `path` yields CommandArgs' error and `operation` is never called.
  return CommandArgs(request.command, request.args).string("path").and_then(operation);
}

CommandResult basename(PathPluginState&, const CommandRequest& request) {
  return on_path(request, [&](const std::string& path) -> CommandResult {
    return CommandArgs(request.command, request.args)
        .optional_string("ext")
        .map([&](const std::optional<std::string>& ext) -> nlohmann::json {
          // An absent `ext` is passed as an empty string.
          return path_basename(path, ext.value_or(""));
        });
  });
}

CommandResult dirname(PathPluginState&, const CommandRequest& request) {
  return on_path(request,
                 [](const std::string& path) -> CommandResult { return path_dirname(path); });
}

CommandResult extname(PathPluginState&, const CommandRequest& request) {
  return on_path(request, [](const std::string& path) -> CommandResult {
    auto extension = path_extension(path);
    // A path without an extension is refused rather than answered with an empty string.
    if (!extension) return tl::unexpected(fmt::format("the path `{}` has no extension", path));
    return *extension;
  });
}

CommandResult is_absolute(PathPluginState&, const CommandRequest& request) {
  return on_path(request,
                 [](const std::string& path) -> CommandResult { return path_is_absolute(path); });
}

CommandResult normalize(PathPluginState&, const CommandRequest& request) {
  return on_path(request,
                 [](const std::string& path) -> CommandResult { return path_normalize(path); });
}

CommandResult join(PathPluginState&, const CommandRequest& request) {
  return CommandArgs(request.command, request.args)
      .string_list("paths")
      .map(
          [](const std::vector<std::string>& paths) -> nlohmann::json { return path_join(paths); });
}

CommandResult resolve(PathPluginState& service, const CommandRequest& request) {
  return CommandArgs(request.command, request.args)
      .string_list("paths")
      .and_then([&](const std::vector<std::string>& paths) -> CommandResult {
        // The current folder is asked for only when no part is absolute.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
          // If any part is absolute, "/" is the base and the current folder is never read, so its
          // failure cannot affect such a call.
          if (path_is_absolute(*it)) return path_resolve(paths, "/");
        }
        // The current folder must pass carried too: a non-UTF-8 folder fails the command instead
        // of reaching the page.
        return service.environment->current_folder()
            .and_then([](std::string current) {
              return carried(std::move(current), "the current folder");
            })
            .map([&](const nlohmann::json& folder) -> nlohmann::json {
              // carried returned the folder as JSON, so it is read back as a string here.
              return path_resolve(paths, folder.get<std::string>());
            });
      });
}

// "audio, cache, ...": the names a page may ask for.
std::string folder_choices() {
  std::string choices;
  for (auto name : standard_folder_names()) {
    // A separator goes before every name but the first.
    if (!choices.empty()) choices += ", ";
    choices += name;
  }
  return choices;
}

CommandResult resolve_directory(PathPluginState& service, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  return args.string("directory").and_then([&](const std::string& name) -> CommandResult {
    auto folder = standard_folder_named(name);
    // An unknown name is refused with the list of valid ones before `path` or the environment is
    // read.
    if (!folder) return tl::unexpected(args.invalid("directory", "one of " + folder_choices()));
    return args.optional_string("path").and_then([&](const std::optional<std::string>& path) {
      return standard_folder(*folder, *service.environment, service.app_identifier)
          .and_then([&](std::string found) {
            // carried's JSON is only a check here; it took `found` by value, so `found` is still
            // whole and is moved into the joined parts below, with an absent `path` as an empty
            // part.
            return carried(found, fmt::format("the {} folder", name))
                .map([&](const nlohmann::json&) -> nlohmann::json {
                  std::string parts[] = {std::move(found), path.value_or("")};
                  return path_join(parts);
                });
          });
    });
  });
}

// The path commands: the default set in its stored order, then the rest.
constexpr CommandRow<PathPluginState> ROWS[] = {
    {"resolve_directory", true, resolve_directory},
    {"resolve", true, resolve},
    {"normalize", true, normalize},
    {"join", true, join},
    {"dirname", true, dirname},
    {"extname", true, extname},
    {"basename", true, basename},
    {"is_absolute", true, is_absolute},
};

}  // namespace

std::unique_ptr<Plugin> make_path_plugin(std::string app_identifier,
                                         std::unique_ptr<PathEnvironment> environment) {
  // The plug-in owns the state, and its name "path" sits with the rows that dispatch on it.
  return std::make_unique<TablePlugin<PathPluginState>>(
      "path", ROWS,
      std::make_unique<PathPluginState>(
          PathPluginState{std::move(app_identifier), std::move(environment)}));
}

const CommandNamespace& path_commands() {
  // Built once on first use from the same ROWS that the plug-in dispatches.
  static const CommandNamespace space = command_namespace<PathPluginState>("core:path", ROWS);
  return space;
}

}  // namespace lumivex::shell
