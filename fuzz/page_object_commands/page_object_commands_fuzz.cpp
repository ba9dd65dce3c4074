// libFuzzer target: the commands of the objects a page holds (image, menu,
// resources) with any JSON value as their arguments, against a resource
// table that already holds a menu, an item and an image. Every call is
// handled and answered exactly once, whatever the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/plugins/default_menu.h"
#include "shell/plugins/image_decoder-fake.h"
#include "shell/plugins/image_plugin.h"
#include "shell/plugins/menu_plugin.h"
#include "shell/plugins/menu_service-fake.h"
#include "shell/plugins/resources_plugin.h"
#include "shell/testing/recording_responder.h"

namespace {

using namespace lumivex::shell;

void call(Plugin& plugin, std::string_view command, const nlohmann::json& args) {
  lumivex::shell::testing::InlineTasks tasks;
  auto reply = std::make_shared<lumivex::shell::testing::RecordingResponder>();
  CommandCall call{
      std::string(command), args, {}, reply, &tasks, Caller{.window = "main", .webview = "main"}};
  if (!plugin.handle(call)) std::abort();
  if (reply->answers() != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  auto table = std::make_shared<ResourceTable>();
  auto menus = make_menu_plugin(
      {table, std::make_shared<FakeMenuService>(), default_menu("Lumivex", "Lumivex"), "Lumivex"});
  auto images = make_image_plugin({table, std::make_shared<FakeImageDecoderService>()});
  auto resources = make_resources_plugin(table);

  // Objects for the rids that the input may name (1, 2 and 3).
  call(*menus, "new",
       {{"kind", "Menu"}, {"options", {{"items", {{{"kind", "MenuItem"}, {"text", "a"}}}}}}});
  call(*images, "new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});

  for (const auto& command : menu_commands().commands) call(*menus, command.name, args);
  for (const auto& command : image_commands().commands) {
    if (command.in_default_set) call(*images, command.name, args);
  }
  call(*resources, "close", args);
  return 0;
}
