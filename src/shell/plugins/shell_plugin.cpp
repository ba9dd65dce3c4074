/*
 * Provides the shell plug-in: a page script that turns clicks on _blank web, mail and phone links
 * into `open` calls, and the `open` command itself. The command checks its arguments on the
 * calling thread, then gives request.tasks a task that matches the address against the OpenScope
 * compiled in setup and starts the opener program detached. A task that runs before setup has
 * filled the scope refuses with "not set up". Of the rows, only `open` carries a handler.
 */
#include "shell/plugins/shell_plugin.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "shell/open_scope.h"
#include "shell/opener.h"
#include "shell/plugins/command_args.h"

namespace lumivex::shell {

// Walks up from the clicked element to the nearest <a>, so clicks on a link's children count too;
// the default navigation is cancelled right after the invoke is sent, whether or not the open
// later succeeds, and a failed invoke is swallowed.
const std::string_view LINK_OPENER_SCRIPT = R"JS((function () {
  function onClick(event) {
    var link = event.target;
    while (link && !(link.matches && link.matches("a"))) link = link.parentElement;
    if (!link) return;
    var href = link.href;
    if (typeof href !== "string" || href === "") return;
    var prefixes = ["http://", "https://", "mailto:", "tel:"];
    var known = prefixes.some(function (prefix) { return href.startsWith(prefix); });
    if (!known || link.target !== "_blank") return;
    window.__LUMIVEX_INTERNALS__.invoke("plugin:shell|open", {path: href}).catch(function () {});
    event.preventDefault();
  }
  function install() {
    if (document.body) document.body.addEventListener("click", onClick);
  }
  var state = document.readyState;
  if (state === "interactive" || state === "complete") install();
  else document.addEventListener("DOMContentLoaded", install, true);
})();
)JS";

namespace {

// What the open command needs: the opener program and the compiled scope.
struct Opening {
  ShellPluginSettings settings;
  std::optional<OpenScope> scope;  // compiled when the plug-in is set up
};

void open(Opening& opening, const CommandRequest& request) {
  CommandArgs args(request.command, request.args);
  auto path = args.string("path");
  if (!path) {
    request.reply->reject(std::move(path.error()));
    return;
  }
  // "with" would name another program to open the address with; the
  // system's handler is always used, so it is only checked for its type.
  if (auto with = args.optional_string("with"); !with) {
    request.reply->reject(std::move(with.error()));
    return;
  }
  // The reply is captured by value so it outlives the request; opening is captured by reference
  // and must outlive the task.
  request.tasks->spawn([&opening, address = std::move(*path), reply = request.reply] {
    if (!opening.scope) {
      reply->reject("the open scope is not set up");
      return;
    }
    if (!opening.scope->matches(address)) {
      reply->reject(
          fmt::format("validation error: the address does not match the open scope regex {}",
                      opening.scope->pattern()));
      return;
    }
    auto started = start_detached(opening.settings.opener_program, address);
    if (started) {
      reply->resolve(nullptr);
    } else {
      reply->reject(std::move(started.error()));
    }
  });
}

// The shell plug-in's commands: the default set, then the rest.
constexpr CommandRow<Opening> ROWS[] = {
    {"open", true, nullptr, open}, {"execute", false}, {"kill", false}, {"spawn", false},
    {"stdin_write", false},
};

class ShellPlugin final : public TablePlugin<Opening> {
 public:
  explicit ShellPlugin(std::unique_ptr<Opening> opening)
      : TablePlugin<Opening>("shell", ROWS, std::move(opening)) {}

  std::string_view page_script() const override { return LINK_OPENER_SCRIPT; }

  tl::expected<void, std::string> setup() override {
    // Compiling the pattern can fail; that refusal is what setup returns, and the scope then stays
    // empty.
    return OpenScope::compile(DEFAULT_OPEN_PATTERN).map([&](OpenScope scope) {
      service().scope.emplace(std::move(scope));
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> make_shell_plugin(ShellPluginSettings settings) {
  // An empty program means the platform's opener, filled in once here so the task never starts an
  // empty name.
  if (settings.opener_program.empty()) {
    settings.opener_program = std::string(system_opener_program());
  }
  return std::make_unique<ShellPlugin>(std::make_unique<Opening>(Opening{std::move(settings), {}}));
}

const CommandNamespace& shell_commands() {
  static const CommandNamespace space = command_namespace<Opening>("shell", ROWS);
  return space;
}

}  // namespace lumivex::shell
