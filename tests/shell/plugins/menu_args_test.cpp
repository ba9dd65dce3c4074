/*
 * Tests make_node, which turns a JSON options object into a MenuNode of a given kind, using a menu
 * plugin state. The fixture gives that state a fresh resource table and the app name used in
 * predefined texts. make wraps the options in CommandArgs under the member name 'options', so
 * refusals read 'options.<member>'. Nested entries are either made from their kind or taken from
 * the table by rid, and errors report the full path into nested entries.
 */
#include "shell/plugins/menu_args.h"

#include <gtest/gtest.h>

#include "shell/plugins/default_menu.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;
using namespace menu_args;

class MenuArgsTest : public ::testing::Test {
 protected:
  MenuArgsTest() {
    // make_node looks up entries given by rid in this table, so the table must exist before any
    // case runs.
    state_.setup.resources = std::make_shared<ResourceTable>();
    // Predefined items build their text from this name; quit, for example, becomes 'Quit Lumivex'.
    state_.setup.app_name = "Lumivex";
  }

  // The object that `options` describe as a new object of `kind`.
  NodeResult make(MenuKind kind, const json& options) {
    const json args = json::object();
    // The node's owner comes from this request's caller, which is why the owner's webview is
    // checked against 'main'.
    CommandRequest request{"new", caller_, args, nullptr, nullptr};
    return make_node(state_, request, kind, CommandArgs("new", options, "options"), 0);
  }

  Caller caller_{.window = "main", .webview = "main"};
  MenuPluginState state_;
};

TEST_F(MenuArgsTest, OptionsBecomeTheObjectsParts) {
  auto item =
      make(MenuKind::item, {{"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}, {"handler", 3}});
  ASSERT_TRUE(item) << item.error();
  // Each state starts its counter fresh, so the first made-up id here is 'menu-1'.
  EXPECT_EQ((*item)->id, "menu-1");  // made up when absent
  EXPECT_EQ((*item)->text, "Open");
  EXPECT_TRUE((*item)->enabled);
  EXPECT_EQ((*item)->accelerator_text, "CmdOrCtrl+O");
  // CmdOrCtrl sets the control modifier, and the original text is kept as accelerator_text.
  EXPECT_TRUE((*item)->accelerator->control);
  EXPECT_EQ((*item)->handler, 3u);
  EXPECT_EQ((*item)->owner.webview, "main");

  // A predefined item has its kind's text and accelerator unless given.
  auto quit = make(MenuKind::predefined, {{"item", "quit"}});
  ASSERT_TRUE(quit) << quit.error();
  EXPECT_EQ((*quit)->action, MenuAction::quit);
  EXPECT_EQ((*quit)->text, "Quit Lumivex");
  EXPECT_EQ((*quit)->accelerator_text, "CmdOrCtrl+Q");
  // A given text or id overrides the predefined default.
  auto copy = make(MenuKind::predefined, {{"item", "copy"}, {"text", "Kopieren"}, {"id", "c"}});
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ((*copy)->text, "Kopieren");
  EXPECT_EQ((*copy)->id, "c");

  auto check = make(MenuKind::check, {{"text", "Wrap"}, {"checked", true}, {"enabled", false}});
  ASSERT_TRUE(check) << check.error();
  EXPECT_TRUE((*check)->checked);
  EXPECT_FALSE((*check)->enabled);

  // Items are made with their container, an existing one taken by rid.
  Rid kept = *state_.setup.resources->add("main", *check);
  auto file = make(MenuKind::submenu, {{"text", "File"},
                                       {"items",
                                        {{{"kind", "MenuItem"}, {"id", "new"}, {"text", "New"}},
                                         {{"rid", kept}, {"kind", "Check"}}}}});
  ASSERT_TRUE(file) << file.error();
  ASSERT_EQ((*file)->items.size(), 2u);
  EXPECT_EQ((*file)->items[0]->id, "new");
  EXPECT_EQ((*file)->items[1], *check);
}

TEST_F(MenuArgsTest, RefusedOptionsNameTheirMember) {
  struct Case {
    MenuKind kind;
    json options;
    std::string refusal;
  };
  // Refusals carry the full path of the bad member, including array indexes and the nested 'kind'.
  // A Menu is refused as an item outright, with a hint to use a Submenu, while an unknown kind
  // name lists the six accepted names.
  const Case cases[] = {
      {MenuKind::item, json::object(),
       "invalid args `options.text` for command `new`: missing, expected a string"},
      {MenuKind::item,
       {{"text", "x"}, {"accelerator", "Ctrl+"}},
       "invalid args `options.accelerator` for command `new`: accelerator `Ctrl+` has no key"},
      {MenuKind::predefined,
       {{"item", "print"}},
       "invalid args `options.item` for command `new`: expected one of separator, undo, redo, "
       "cut, copy, paste, selectAll, minimize, maximize, fullscreen, closeWindow, quit, about, "
       "hide, hideOthers, showAll, services"},
      {MenuKind::menu,
       {{"items", {{{"kind", "Menu"}}}}},
       "invalid args `options.items[0]` for command `new`: a Menu cannot be an item; use a "
       "Submenu"},
      {MenuKind::menu,
       {{"items", {{{"kind", "Item"}}}}},
       "invalid args `options.items[0].kind` for command `new`: expected one of Menu, Submenu, "
       "MenuItem, Check, Icon, Predefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto made = make(c.kind, c.options);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), c.refusal);
  }
}

}  // namespace
}  // namespace lumivex::shell
