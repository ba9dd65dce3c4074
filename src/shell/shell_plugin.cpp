/*
 * Implements the "shell" plugin, which opens addresses outside the application. setup() compiles
 * the open scope from DEFAULT_OPEN_PATTERN. handle() checks the arguments of an "open" call on the
 * calling thread. It then hands the address to call.tasks, and a task there matches the address
 * against that scope and starts the opener program detached. The page script sends clicks on
 * external links to this same command.
 */
#include "shell/shell_plugin.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "shell/open_scope.h"
#include "shell/opener.h"

namespace lumivex::shell {

// Injected into pages. It climbs from the click target to the nearest <a>. Only http, https,
// mailto and tel links with target "_blank" are sent to plugin:shell|open, and a failed invoke is
// swallowed. The listener goes on the body at once when the document is already interactive or
// complete, otherwise on DOMContentLoaded.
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

class ShellPlugin final : public Plugin {
 public:
  // An empty opener_program means the system's opener is used, so later code never sees an empty
  // program.
  explicit ShellPlugin(ShellPluginSettings settings) : settings_(std::move(settings)) {
    if (settings_.opener_program.empty()) {
      settings_.opener_program = std::string(system_opener_program());
    }
  }

  std::string_view name() const override { return "shell"; }
  std::string_view page_script() const override { return LINK_OPENER_SCRIPT; }

  tl::expected<void, std::string> setup() override {
    // A failed compile is returned as setup's error; until a compile succeeds, scope_ stays empty.
    auto scope = OpenScope::compile(DEFAULT_OPEN_PATTERN);
    if (!scope) return tl::unexpected(std::move(scope.error()));
    scope_.emplace(std::move(*scope));
    return {};
  }

  bool handle(CommandCall& call) override {
    // False means this plugin did not take the call; every other path returns true because the
    // call has been answered or handed to a task.
    if (call.command != "open") return false;
    const nlohmann::json& args = call.args;
    // A non-object, a missing "path" and a non-string "path" all get the same rejection.
    auto path = args.is_object() ? args.find("path") : args.end();
    if (!args.is_object() || path == args.end() || !path->is_string()) {
      call.reply->reject("invalid args `path` for command `open`: expected a string");
      return true;
    }
    // "with" would name another program to open the address with; the
    // system's handler is always used, so it is only checked for its type.
    auto with = args.find("with");
    if (with != args.end() && !with->is_null() && !with->is_string()) {
      call.reply->reject("invalid args `with` for command `open`: expected a string");
      return true;
    }
    // The address is copied out of the call because the task runs later on a worker thread. The
    // task captures `this`, so the plugin must outlive the tasks it spawns.
    std::string address = path->get<std::string>();
    call.tasks->spawn([this, address = std::move(address), reply = call.reply] {
      if (!scope_ || !scope_->matches(address)) {
        reply->reject(
            fmt::format("validation error: the address does not match the open scope regex {}",
                        scope_->pattern()));
        return;
      }
      // The reply resolves with null once the program has started, not when it finishes; a start
      // failure's text becomes the rejection.
      auto started = start_detached(settings_.opener_program, address);
      if (started) {
        reply->resolve(nullptr);
      } else {
        reply->reject(std::move(started.error()));
      }
    });
    return true;
  }

 private:
  ShellPluginSettings settings_;
  std::optional<OpenScope> scope_;
};

}  // namespace

// The settings move into the plugin, whose constructor fills in the opener program when it is
// empty.
std::unique_ptr<Plugin> make_shell_plugin(ShellPluginSettings settings) {
  return std::make_unique<ShellPlugin>(std::move(settings));
}

}  // namespace lumivex::shell
