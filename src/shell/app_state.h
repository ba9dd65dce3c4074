// The shell's state of the running application, shared by the portable code
// and the platform backend. Owned by App; touched on the main thread only,
// except the task pool and the (thread-safe) permission authority.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/acl/permission_authority.h"
#include "shell/app.h"
#include "shell/app_context_record.h"
#include "shell/menu_model.h"
#include "shell/plugin_registry.h"
#include "shell/task_pool.h"

namespace lumivex::shell {

struct PlatformState;  // defined by the backend
class EventBus;

struct AppState {
  AppContext context;  // its permission state has moved into `authority`
  std::unique_ptr<PermissionAuthority> authority;
  PluginRegistry plugins;
  std::unique_ptr<TaskPool> tasks;
  std::optional<Menu> menu;  // the installed application menu
  SetupStep setup;
  // Called when a web view's main frame commits a new document (first load,
  // reload, navigation), with the web view's label: what the old page held
  // (callbacks, page objects) is dropped. Filled while the shell is built.
  std::vector<std::function<void(const std::string& webview_label)>> page_replaced;
  // The page events; the backend emits the windows' own events there.
  std::shared_ptr<EventBus> events;
  PlatformState* platform = nullptr;  // lives until the process ends
};

}  // namespace lumivex::shell
