// A plug-in namespace's command table: the one list of its commands. The
// permission catalogue reads from it the command names and which of them the
// namespace's default set allows (in the set's stored order); the plug-in
// dispatches page calls by the same rows, so a command is named once.
//
// Rows list the default set's commands first, in the set's stored order, then
// the namespace's other commands. A row without a handler is catalogued but
// not served: a call of it is answered "Command {} not found".
//
// TablePlugin::handle() runs on the main thread, like every plug-in's.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "shell/plugin.h"

namespace lumivex::shell {

using CommandResult = tl::expected<nlohmann::json, std::string>;

// One call as a command handler sees it.
struct CommandRequest {
  std::string_view command;
  const Caller& caller;
  const nlohmann::json& args;
  std::shared_ptr<Responder> reply;  // for handlers that answer later
  TaskRunner* tasks = nullptr;
};

template <class Service>
struct CommandRow {
  std::string_view name;
  bool in_default_set = false;
  // Answered at once with its result, on the main thread.
  CommandResult (*run)(Service&, const CommandRequest&) = nullptr;
  // Answers through request.reply itself, at once or later (from a task).
  void (*start)(Service&, const CommandRequest&) = nullptr;
};

struct CommandName {
  std::string_view name;
  bool in_default_set = false;
};

// What the permission catalogue reads of one namespace.
struct CommandNamespace {
  std::string_view manifest;          // "core:window", "shell"
  std::vector<CommandName> commands;  // in the table's order
};

template <class Service>
CommandNamespace command_namespace(std::string_view manifest,
                                   std::span<const CommandRow<Service>> rows) {
  CommandNamespace space{manifest, {}};
  space.commands.reserve(rows.size());
  for (const auto& row : rows) space.commands.push_back({row.name, row.in_default_set});
  return space;
}

// A plug-in that serves the rows of its table with one service object, the
// narrow interface through which its handlers reach the platform.
template <class Service>
class TablePlugin : public Plugin {
 public:
  TablePlugin(std::string_view name, std::span<const CommandRow<Service>> rows,
              std::unique_ptr<Service> service)
      : name_(name), rows_(rows), service_(std::move(service)) {}

  std::string_view name() const override { return name_; }

  bool handle(CommandCall& call) override {
    if (service_ == nullptr) return false;  // made without its service: serves nothing
    for (const auto& row : rows_) {
      if (row.name != call.command) continue;
      if (row.run == nullptr && row.start == nullptr) return false;
      CommandRequest request{row.name, call.caller, call.args, call.reply, call.tasks};
      if (row.start != nullptr) {
        row.start(*service_, request);
        return true;
      }
      CommandResult result = row.run(*service_, request);
      if (result) {
        call.reply->resolve(std::move(*result));
      } else {
        call.reply->reject(std::move(result.error()));
      }
      return true;
    }
    return false;
  }

  Service& service() { return *service_; }

 private:
  std::string name_;
  std::span<const CommandRow<Service>> rows_;
  std::unique_ptr<Service> service_;
};

}  // namespace lumivex::shell
