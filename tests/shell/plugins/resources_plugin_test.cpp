/*
 * Checks the resources plug-in's close command against a shared resource table. An id added under
 * "main" can be closed only by a call from that caller, and it can be closed only once. Bad `rid`
 * arguments are refused with messages that name the accepted range.
 */
#include "shell/plugins/resources_plugin.h"

#include <gtest/gtest.h>

#include "shell/plugins/image.h"
#include "shell/plugins/plugin_call.h"

namespace lumivex::shell {
namespace {

using testing::call_plugin;

TEST(ResourcesPlugin, CloseDropsTheCallersObjectOnce) {
  auto table = std::make_shared<ResourceTable>();
  auto plugin = make_resources_plugin(table);
  // The first add to a fresh table yields id 1, which is the id the messages below quote.
  Rid rid = *table->add("main", std::make_shared<Image>());
  // The fourth argument makes the call come from another caller. That caller gets the same message
  // as for an id that was never made, and the object stays in the table.
  EXPECT_EQ(call_plugin(*plugin, "close", {{"rid", rid}}, {"other", "other"}),
            "err:resource id 1 is not known (never made or already closed)");
  EXPECT_EQ(call_plugin(*plugin, "close", {{"rid", rid}}), "ok:null");
  // The successful close above removed the entry, so a second close finds nothing.
  EXPECT_EQ(call_plugin(*plugin, "close", {{"rid", rid}}),
            "err:resource id 1 is not known (never made or already closed)");
  // This confirms that the refused call from the other caller left the object alone and that the
  // successful close dropped it.
  EXPECT_EQ(table->size("main"), 0u);
}

TEST(ResourcesPlugin, ArgumentErrors) {
  auto plugin = make_resources_plugin(std::make_shared<ResourceTable>());
  // The cases are a missing key, a string that is not coerced to a number, 0 below the range, and
  // 4294967296, one past the largest 32-bit unsigned value. The last case, 12, is a valid number
  // with no entry, so it reaches the lookup message instead of the argument message.
  const std::pair<nlohmann::json, const char*> cases[] = {
      {nlohmann::json::object(),
       "err:invalid args `rid` for command `close`: missing, expected a whole number from 1 to "
       "4294967295"},
      {{{"rid", "1"}},
       "err:invalid args `rid` for command `close`: expected a whole number from 1 to 4294967295"},
      {{{"rid", 0}},
       "err:invalid args `rid` for command `close`: expected a whole number from 1 to 4294967295"},
      {{{"rid", 4294967296}},
       "err:invalid args `rid` for command `close`: expected a whole number from 1 to 4294967295"},
      {{{"rid", 12}}, "err:resource id 12 is not known (never made or already closed)"},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(call_plugin(*plugin, "close", args), expected) << args.dump();
  }
}

}  // namespace
}  // namespace lumivex::shell
