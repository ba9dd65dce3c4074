#include "shell/plugins/menu_plugin.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shell/plugins/default_menu.h"
#include "shell/plugins/menu_service-fake.h"
#include "shell/plugins/plugin_call.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;
using testing::call_plugin;

class MenuPluginTest : public ::testing::Test {
 protected:
  // Besides the table and platform, the plugin gets a default menu built for the app name and the
  // name itself. Before any install, that default menu is what set_as_app_menu reports as the
  // previous menu.
  MenuPluginTest()
      : table_(std::make_shared<ResourceTable>()),
        platform_(std::make_shared<FakeMenuService>()),
        plugin_(
            make_menu_plugin({table_, platform_, default_menu("Lumivex", "Lumivex"), "Lumivex"})) {}

  std::string call(const std::string& command, json args) {
    return call_plugin(*plugin_, command, std::move(args));
  }
  // A failure is recorded and null JSON is returned instead of parsing the error text. Later
  // expectations then fail on their own terms.
  json ok(const std::string& command, json args) {
    std::string outcome = call(command, args);
    EXPECT_EQ(outcome.rfind("ok:", 0), 0u) << command << " " << args.dump() << ": " << outcome;
    return outcome.rfind("ok:", 0) == 0 ? json::parse(outcome.substr(3)) : json();
  }
  // A new object's rid.
  Rid make(const std::string& kind, json options) {
    // Takes the rid out of the 'new' result, which is an object holding the rid and id.
    return ok("new", {{"kind", kind}, {"options", std::move(options)}}).value("rid", Rid{0});
  }
  std::shared_ptr<MenuNode> object(Rid rid) {
    // The lookup is dereferenced without a check, so this helper is only for rids that name a menu
    // object on page 'main'.
    return *table_->find_as<MenuNode>("main", rid, "a menu object");
  }

  // The table is shared with the plugin, so tests can look objects up and drop pages directly. The
  // platform records what the plugin installs, pops up and reports as changed.
  std::shared_ptr<ResourceTable> table_;
  std::shared_ptr<FakeMenuService> platform_;
  std::unique_ptr<Plugin> plugin_;
};

TEST_F(MenuPluginTest, NewMakesObjectsWithTheirOptions) {
  json made = ok("new", {{"kind", "MenuItem"},
                         {"options",
                          {{"id", "save"},
                           {"text", "Save"},
                           {"enabled", false},
                           {"accelerator", "CmdOrCtrl+S"},
                           {"handler", 4}}}});
  ASSERT_TRUE(made.is_object());
  EXPECT_EQ(made["id"], "save");
  auto save = object(made["rid"].get<Rid>());
  EXPECT_EQ(save->text, "Save");
  EXPECT_FALSE(save->enabled);
  // The accelerator's key is stored in lower case, 's' for 'CmdOrCtrl+S'.
  EXPECT_EQ(save->accelerator->keysym, "s");
  EXPECT_EQ(save->handler, 4u);
  EXPECT_EQ(save->owner.webview, "main");

  auto check = object(make("Check", {{"text", "Wrap"}, {"checked", true}}));
  EXPECT_TRUE(check->checked);
  // With no id option, one is made up, so the id is not empty.
  EXPECT_FALSE(check->id.empty());
  auto copy = object(make("Predefined", {{"item", "copy"}}));
  EXPECT_EQ(copy->text, "Copy");
  EXPECT_EQ(copy->action, MenuAction::copy);
  EXPECT_EQ(copy->accelerator_text, "CmdOrCtrl+C");
  auto quit = object(make("Predefined", {{"item", "quit"}, {"text", "Leave"}}));
  EXPECT_EQ(quit->text, "Leave");
  // Predefined texts use the app name that was given to the plugin.
  EXPECT_EQ(object(make("Predefined", {{"item", "about"}}))->text, "About Lumivex");
}

TEST_F(MenuPluginTest, MenusAreMadeWithTheirItemsInOrder) {
  Rid existing = make("MenuItem", {{"id", "old"}, {"text", "Old"}});
  // An entry carrying a rid reuses the earlier item instead of making a new one. Its listed rid is
  // therefore the same number.
  Rid menu = make("Menu", {{"items",
                            {{{"kind", "Submenu"},
                              {"text", "File"},
                              {"items",
                               {{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}},
                                {{"kind", "Predefined"}, {"item", "separator"}},
                                {{"rid", existing}, {"kind", "MenuItem"}}}}}}}});
  // 'items' lists each direct child as an object with its kind, rid and id. A child's rid from one
  // listing can address that child in the next call.
  json items = ok("items", {{"rid", menu}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["kind"], "Submenu");
  json file = ok("items", {{"rid", items[0]["rid"]}, {"kind", "Submenu"}});
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0]["id"], "open");
  EXPECT_EQ(file[1]["kind"], "Predefined");
  EXPECT_EQ(file[2]["rid"], existing);
  // get looks through the whole tree.
  EXPECT_EQ(ok("get", {{"rid", menu}, {"kind", "Menu"}, {"id", "open"}}), file[0]);
  EXPECT_EQ(ok("get", {{"rid", menu}, {"kind", "Menu"}, {"id", "none"}}), json());
}

TEST_F(MenuPluginTest, AppendPrependInsertAndRemove) {
  Rid menu = make("Submenu", {{"text", "Edit"}});
  Rid a = make("MenuItem", {{"id", "a"}, {"text", "A"}});
  ok("append", {{"rid", menu}, {"kind", "Submenu"}, {"items", {{"rid", a}, {"kind", "MenuItem"}}}});
  ok("prepend", {{"rid", menu},
                 {"kind", "Submenu"},
                 {"items", json::array({{{"kind", "MenuItem"}, {"id", "first"}, {"text", "F"}}})}});
  ok("insert", {{"rid", menu},
                {"kind", "Submenu"},
                {"position", 1},
                {"items", json::array({{{"kind", "Check"}, {"id", "mid"}, {"text", "M"}}})}});
  // A position past the end appends, so 'end' lands last.
  ok("insert", {{"rid", menu},
                {"kind", "Submenu"},
                {"position", 99},
                {"items", json::array({{{"kind", "MenuItem"}, {"id", "end"}, {"text", "E"}}})}});
  auto ids = [&] {
    std::vector<std::string> list;
    for (const auto& item : object(menu)->items) list.push_back(item->id);
    return list;
  };
  // prepend put 'first' at 0, the insert at 1 put 'mid' after it, 'a' moved down, and 'end' sits
  // at the tail.
  EXPECT_EQ(ids(), (std::vector<std::string>{"first", "mid", "a", "end"}));
  ok("remove", {{"rid", menu}, {"kind", "Submenu"}, {"item", {{"rid", a}, {"kind", "MenuItem"}}}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"first", "mid", "end"}));
  json removed = ok("remove_at", {{"rid", menu}, {"kind", "Submenu"}, {"position", 1}});
  EXPECT_EQ(removed["id"], "mid");
  EXPECT_EQ(removed["kind"], "Check");
  // remove_at past the end returns null rather than an error.
  EXPECT_EQ(ok("remove_at", {{"rid", menu}, {"kind", "Submenu"}, {"position", 5}}), json());
  EXPECT_EQ(ids(), (std::vector<std::string>{"first", "end"}));
  // Six edits succeeded, and each edit of the menu's items notifies the platform.
  EXPECT_GE(platform_->changes, 6);
}

TEST_F(MenuPluginTest, PropertiesReadAndChange) {
  Rid check = make("Check", {{"text", "Wrap"}});
  json at = {{"rid", check}, {"kind", "Check"}};
  EXPECT_EQ(ok("text", at), "Wrap");
  ok("set_text", {{"rid", check}, {"kind", "Check"}, {"text", "Wrap lines"}});
  EXPECT_EQ(ok("text", at), "Wrap lines");
  EXPECT_EQ(ok("is_enabled", at), true);
  ok("set_enabled", {{"rid", check}, {"kind", "Check"}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", at), false);
  EXPECT_EQ(ok("is_checked", at), false);
  ok("set_checked", {{"rid", check}, {"kind", "Check"}, {"checked", true}});
  EXPECT_EQ(ok("is_checked", at), true);
  ok("set_accelerator", {{"rid", check}, {"kind", "Check"}, {"accelerator", "Alt+W"}});
  EXPECT_TRUE(object(check)->accelerator->alt);
  // A null accelerator clears the one that was set.
  ok("set_accelerator", {{"rid", check}, {"kind", "Check"}, {"accelerator", nullptr}});
  EXPECT_FALSE(object(check)->accelerator);

  table_->add("main", std::make_shared<Image>());  // rid of an image
  Rid image = *table_->add("main", std::make_shared<Image>());
  Rid icon = make("Icon", {{"text", "Logo"}, {"icon", image}});
  EXPECT_NE(object(icon)->icon, nullptr);
  // A null icon clears the image.
  ok("set_icon", {{"rid", icon}, {"kind", "Icon"}, {"icon", nullptr}});
  EXPECT_EQ(object(icon)->icon, nullptr);
}

TEST_F(MenuPluginTest, AppMenuReturnsThePreviousOneWhichCanBeReinstalled) {
  Rid first = make("Menu", {{"id", "first"}});
  Rid second = make("Menu", {{"id", "second"}});
  // The default menu was shown: it comes back as an object of its own.
  json previous = ok("set_as_app_menu", {{"rid", first}, {"kind", "Menu"}});
  EXPECT_EQ(previous["id"], "default-menu");
  EXPECT_EQ(object(previous["rid"].get<Rid>())->items.size(), 6u);
  EXPECT_EQ(platform_->app_menu, object(first));
  // Each install returns the rid and id of the menu it replaced, so two menus can be swapped back
  // and forth.
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", second}, {"kind", "Menu"}}),
            (json{{"rid", first}, {"id", "first"}}));
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", first}, {"kind", "Menu"}}),
            (json{{"rid", second}, {"id", "second"}}));
  EXPECT_EQ(platform_->app_menu, object(first));
}

TEST_F(MenuPluginTest, AnInstalledMenuOutlivesItsPagesTable) {
  Rid menu = make("Menu", {{"id", "kept"}});
  ok("set_as_app_menu", {{"rid", menu}, {"kind", "Menu"}});
  // Dropping the page's table does not remove the menu the platform holds.
  table_->drop_page("main");
  ASSERT_NE(platform_->app_menu, nullptr);
  EXPECT_EQ(platform_->app_menu->id, "kept");
  // The new page is handed the installed menu under a new rid.
  Rid other = make("Menu", {});
  // The caller's page gets the installed menu registered under a fresh rid, because its old rid
  // was dropped with the page.
  json previous = ok("set_as_app_menu", {{"rid", other}, {"kind", "Menu"}});
  EXPECT_EQ(previous["id"], "kept");
  EXPECT_NE(previous["rid"], menu);
}

TEST_F(MenuPluginTest, WindowMenuAndPopupGoToTheNamedWindow) {
  // Makes 'second' a window the fake platform can find.
  platform_->windows.insert("second");
  Rid menu = make("Menu", {{"id", "own"}});
  json previous = ok("set_as_window_menu", {{"rid", menu}, {"kind", "Menu"}, {"window", "second"}});
  EXPECT_EQ(previous["id"], "default-menu");
  EXPECT_EQ(platform_->window_menus["second"], object(menu));
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", menu}, {"kind", "Menu"}, {"window", "second"}}),
            (json{{"rid", menu}, {"id", "own"}}));
  // Without a window, the popup goes to the caller's window 'main'; without 'at', no position is
  // passed.
  ok("popup", {{"rid", menu}, {"kind", "Menu"}, {"at", {{"x", 10}, {"y", 20}}}});
  ok("popup", {{"rid", menu}, {"kind", "Menu"}, {"window", "second"}});
  ASSERT_EQ(platform_->popups.size(), 2u);
  EXPECT_EQ(platform_->popups[0].window, "main");
  EXPECT_EQ(platform_->popups[0].at->y, 20);
  EXPECT_EQ(platform_->popups[1].window, "second");
  EXPECT_FALSE(platform_->popups[1].at);
}

TEST_F(MenuPluginTest, MacOsRegistrationsSucceedAndChangeNothing) {
  Rid window_menu = make("Submenu", {{"text", "Window"}});
  // These commands succeed with null, install nothing and report no change.
  EXPECT_EQ(call("set_as_windows_menu_for_nsapp", {{"rid", window_menu}, {"kind", "Submenu"}}),
            "ok:null");
  EXPECT_EQ(call("set_as_help_menu_for_nsapp", {{"rid", window_menu}, {"kind", "Submenu"}}),
            "ok:null");
  EXPECT_EQ(platform_->app_menu, nullptr);
  EXPECT_EQ(platform_->changes, 0);
}

TEST_F(MenuPluginTest, CreateDefaultMakesAFreshCopyEachTime) {
  json one = ok("create_default", json::object());
  json two = ok("create_default", json::object());
  // Each call makes a separate copy, and every copy has the id 'default-menu'.
  EXPECT_NE(one["rid"], two["rid"]);
  EXPECT_EQ(one["id"], "default-menu");
  EXPECT_NE(object(one["rid"].get<Rid>()), object(two["rid"].get<Rid>()));
}

TEST_F(MenuPluginTest, Refusals) {
  Rid menu = make("Menu", {});
  Rid sub = make("Submenu", {{"text", "S"}});
  Rid item = make("MenuItem", {{"text", "I"}});
  // Rids are handed out in order of creation on this page: menu 1, sub 2, item 3, image 4. These
  // are the numbers the texts below quote.
  Rid image = *table_->add("main", std::make_shared<Image>());
  // sub is now inside menu, which sets up the check for a menu that would contain itself.
  ok("append", {{"rid", menu}, {"kind", "Menu"}, {"items", {{"rid", sub}, {"kind", "Submenu"}}}});
  // Every rid error quotes this range.
  const std::string rid_range = "a whole number from 1 to 4294967295";
  const std::string kinds = "one of Menu, Submenu, MenuItem, Check, Icon, Predefined";
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  // Each case hits one layer of checking: the shape and type of an argument, the kind of the
  // addressed object against the command, or how items relate to their container. An unknown rid
  // and a missing window are reported without a member path.
  const Case cases[] = {
      {"new", json::object(), "invalid args `kind` for command `new`: missing, expected a string"},
      {"new", {{"kind", "Item"}}, "invalid args `kind` for command `new`: expected " + kinds},
      {"new",
       {{"kind", "MenuItem"}, {"options", 3}},
       "invalid args `options` for command `new`: expected an object"},
      {"new",
       {{"kind", "MenuItem"}, {"options", json::object()}},
       "invalid args `options.text` for command `new`: missing, expected a string"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"text", "x"}, {"enabled", "yes"}}}},
       "invalid args `options.enabled` for command `new`: expected a boolean"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"text", "x"}, {"id", 5}}}},
       "invalid args `options.id` for command `new`: expected a string"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"text", "x"}, {"accelerator", "Ctrl+"}}}},
       "invalid args `options.accelerator` for command `new`: accelerator `Ctrl+` has no key"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"text", "x"}, {"handler", -1}}}},
       "invalid args `options.handler` for command `new`: expected a callback number from "
       "__LUMIVEX_INTERNALS__.callback()"},
      {"new",
       {{"kind", "Check"}, {"options", {{"text", "x"}, {"checked", 1}}}},
       "invalid args `options.checked` for command `new`: expected a boolean"},
      {"new",
       {{"kind", "Icon"}, {"options", {{"text", "x"}, {"icon", item}}}},
       "invalid args `options.icon` for command `new`: resource id 3 is a MenuItem, not an image"},
      {"new",
       {{"kind", "Predefined"}, {"options", {{"item", "print"}}}},
       "invalid args `options.item` for command `new`: expected one of separator, undo, redo, cut, "
       "copy, paste, selectAll, minimize, maximize, fullscreen, closeWindow, quit, about, hide, "
       "hideOthers, showAll, services"},
      {"new",
       {{"kind", "Predefined"}, {"options", json::object()}},
       "invalid args `options.item` for command `new`: missing, expected a string"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", 5}}}},
       "invalid args `options.items` for command `new`: expected an array of menu items"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {1}}}}},
       "invalid args `options.items[0]` for command `new`: expected a menu item object"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {{{"kind", "Menu"}}}}}}},
       "invalid args `options.items[0]` for command `new`: a Menu cannot be an item; use a "
       "Submenu"},
      {"new",
       {{"kind", "Menu"},
        {"options",
         {{"items", {{{"kind", "Submenu"}, {"text", "s"}, {"items", {{{"kind", "Check"}}}}}}}}}},
       "invalid args `options.items[0].items[0].text` for command `new`: missing, expected a "
       "string"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {{{"rid", 99}, {"kind", "MenuItem"}}}}}}},
       "resource id 99 is not known (never made or already closed)"},
      {"append",
       {{"rid", sub}, {"kind", "Submenu"}, {"items", {{"rid", sub}, {"kind", "Submenu"}}}},
       "invalid args `items` for command `append`: a menu cannot contain itself, nor nest more "
       "than 32 deep"},
      {"append",
       {{"rid", item}, {"kind", "MenuItem"}, {"items", json::array()}},
       "command `append` takes a Menu or a Submenu, not a MenuItem"},
      {"append",
       {{"rid", sub}, {"kind", "Menu"}, {"items", json::array()}},
       "resource id 2 is a Submenu, not a Menu"},
      {"append",
       {{"rid", sub}, {"kind", "Submenu"}},
       "invalid args `items` for command `append`: missing, expected an array of menu items"},
      {"append",
       {{"rid", menu}, {"kind", "Menu"}, {"items", {{"rid", menu}, {"kind", "Menu"}}}},
       "invalid args `items` for command `append`: a Menu cannot be an item; use a Submenu"},
      {"append",
       {{"rid", image}, {"kind", "Menu"}, {"items", json::array()}},
       "resource id 4 is an image, not a menu object"},
      {"insert",
       {{"rid", sub}, {"kind", "Submenu"}, {"items", json::array()}},
       "invalid args `position` for command `insert`: missing, expected a whole number from 0 to "
       "4294967295"},
      {"remove",
       {{"rid", sub}, {"kind", "Submenu"}, {"item", {{"rid", item}, {"kind", "MenuItem"}}}},
       "the MenuItem is not an item of this Submenu"},
      {"remove",
       {{"rid", sub}, {"kind", "Submenu"}},
       "invalid args `item` for command `remove`: expected an object {rid, kind}"},
      {"remove",
       {{"rid", sub}, {"kind", "Submenu"}, {"item", {{"kind", "MenuItem"}}}},
       "invalid args `item.rid` for command `remove`: missing, expected " + rid_range},
      {"remove_at",
       {{"rid", sub}, {"kind", "Submenu"}, {"position", -1}},
       "invalid args `position` for command `remove_at`: expected a whole number from 0 to "
       "4294967295"},
      {"items",
       {{"rid", 0}, {"kind", "Menu"}},
       "invalid args `rid` for command `items`: expected " + rid_range},
      {"items",
       {{"rid", 77}, {"kind", "Menu"}},
       "resource id 77 is not known (never made or already closed)"},
      {"get",
       {{"rid", menu}, {"kind", "Menu"}},
       "invalid args `id` for command `get`: missing, expected a string"},
      {"text",
       {{"rid", menu}, {"kind", "Menu"}},
       "command `text` takes a menu object with a text, not a Menu"},
      {"set_text",
       {{"rid", item}, {"kind", "MenuItem"}, {"text", 1}},
       "invalid args `text` for command `set_text`: expected a string"},
      {"set_enabled",
       {{"rid", item}, {"kind", "MenuItem"}},
       "invalid args `enabled` for command `set_enabled`: missing, expected a boolean"},
      {"is_checked",
       {{"rid", item}, {"kind", "MenuItem"}},
       "command `is_checked` takes a Check, not a MenuItem"},
      {"set_checked",
       {{"rid", item}, {"kind", "MenuItem"}, {"checked", true}},
       "command `set_checked` takes a Check, not a MenuItem"},
      {"set_accelerator",
       {{"rid", item}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+Ctrl+A"}},
       "invalid args `accelerator` for command `set_accelerator`: accelerator `Ctrl+Ctrl+A` "
       "repeats the modifier `Ctrl`"},
      {"set_accelerator",
       {{"rid", sub}, {"kind", "Submenu"}, {"accelerator", "A"}},
       "command `set_accelerator` takes a menu item, not a Submenu"},
      {"set_icon",
       {{"rid", item}, {"kind", "MenuItem"}, {"icon", image}},
       "command `set_icon` takes an Icon, not a MenuItem"},
      {"popup",
       {{"rid", item}, {"kind", "MenuItem"}},
       "command `popup` takes a Menu or a Submenu, not a MenuItem"},
      {"popup",
       {{"rid", menu}, {"kind", "Menu"}, {"window", "nowhere"}},
       "window `nowhere` not found"},
      {"popup",
       {{"rid", menu}, {"kind", "Menu"}, {"at", {{"x", 1}}}},
       "invalid args `at.y` for command `popup`: missing, expected a whole number from -1000000 to "
       "1000000"},
      {"popup",
       {{"rid", menu}, {"kind", "Menu"}, {"at", "here"}},
       "invalid args `at` for command `popup`: expected an object {x, y}"},
      {"set_as_app_menu",
       {{"rid", sub}, {"kind", "Submenu"}},
       "command `set_as_app_menu` takes a Menu, not a Submenu"},
      {"set_as_window_menu",
       {{"rid", menu}, {"kind", "Menu"}, {"window", "nowhere"}},
       "window `nowhere` not found"},
      {"set_as_help_menu_for_nsapp",
       {{"rid", menu}, {"kind", "Menu"}},
       "command `set_as_help_menu_for_nsapp` takes a Submenu, not a Menu"},
      {"items", json::array({1}), "invalid args for command `items`: expected an object"},
  };
  for (const auto& c : cases) {
    // call returns the message with 'err:' in front.
    EXPECT_EQ(call(c.command, c.args), "err:" + c.expected) << c.command << " " << c.args.dump();
  }
}

TEST_F(MenuPluginTest, NestingIsBounded) {
  json items = json::array({{{"kind", "MenuItem"}, {"text", "leaf"}}});
  // The leaf is wrapped in MAX_MENU_DEPTH submenus. With the Menu on top, that is one level too
  // many.
  for (int i = 0; i < MAX_MENU_DEPTH; ++i) {
    items = json::array({{{"kind", "Submenu"}, {"text", "s"}, {"items", items}}});
  }
  std::string outcome = call("new", {{"kind", "Menu"}, {"options", {{"items", items}}}});
  // Only the fragment is matched, because the refusal quotes a member path through every level.
  EXPECT_NE(outcome.find("menus nest at most 32 deep"), std::string::npos)
      << outcome.substr(0, 300);
  // One level less is taken.
  items = items[0]["items"];
  EXPECT_EQ(call("new", {{"kind", "Menu"}, {"options", {{"items", items}}}}).rfind("ok:", 0), 0u);
}

// `count` new MenuItem entries.
json leaves(int count) {
  json items = json::array();
  for (int i = 0; i < count; ++i) items.push_back({{"kind", "MenuItem"}, {"text", "leaf"}});
  return items;
}

json submenu(json items) {
  return {{"kind", "Submenu"}, {"text", "s"}, {"items", std::move(items)}};
}

// The refusal shared by every command that would take a tree past 1000 items.
const std::string kTreeBound = "a menu tree holds at most 1000 items";

TEST_F(MenuPluginTest, ANewMenuTreeHoldsAtMostTheBoundOfItems) {
  Rid shared = make("Submenu", {{"text", "shared"}, {"items", leaves(500)}});
  json ten_of_99 = json::array();
  json ten_of_100 = json::array();
  for (int i = 0; i < 10; ++i) {
    ten_of_99.push_back(submenu(leaves(99)));
    ten_of_100.push_back(submenu(leaves(100)));
  }
  json shared_entry = {{"rid", shared}, {"kind", "Submenu"}};
  json shared_twice = json::array({shared_entry, shared_entry});
  json shared_and_499 = leaves(499);
  shared_and_499.push_back(shared_entry);
  struct Case {
    const char* what;
    json items;
    bool taken;
  };
  // Submenus count as items, but the root Menu does not. Ten submenus of 99 make 10 + 990 = 1000
  // and are accepted, while ten of 100 make 1010. A shared submenu counts each time it appears:
  // 499 + 501 = 1000 is taken, but two uses, 2 × 501 = 1002, are not.
  const Case cases[] = {
      {"1000 items", leaves(1000), true},
      {"1001 items", leaves(1001), false},
      {"10 submenus of 99 items", ten_of_99, true},
      {"10 submenus of 100 items", ten_of_100, false},
      {"a submenu of 500 items with 499 more", shared_and_499, true},
      {"one submenu of 500 items twice", shared_twice, false},
      {"12000 items", leaves(12000), false},
  };
  for (const auto& c : cases) {
    // A refused 'new' must add no objects to the page's table, nested ones included.
    std::size_t held = table_->size("main");
    std::string outcome = call("new", {{"kind", "Menu"}, {"options", {{"items", c.items}}}});
    if (c.taken) {
      EXPECT_EQ(outcome.rfind("ok:", 0), 0u) << c.what << ": " << outcome;
    } else {
      EXPECT_EQ(outcome, "err:invalid args `options` for command `new`: " + kTreeBound) << c.what;
      EXPECT_EQ(table_->size("main"), held) << c.what;
    }
  }
}

TEST_F(MenuPluginTest, AddingItemsKeepsTheTreeAndEveryInstalledMenuWithinTheBound) {
  // 999 leaves plus one appended reach exactly 1000, so the prepend of one more is refused and the
  // count stays.
  Rid menu = make("Menu", {{"items", leaves(999)}});
  json one = {{"rid", menu}, {"kind", "Menu"}, {"items", leaves(1)}};
  EXPECT_EQ(call("append", one), "ok:null");
  EXPECT_EQ(call("prepend", one), "err:invalid args `items` for command `prepend`: " + kTreeBound);
  EXPECT_EQ(object(menu)->items.size(), 1000u);

  // A submenu inside the installed menu bar may not take it past the bound,
  // though the submenu alone would hold few items.
  Rid inner = make("Submenu", {{"text", "inner"}});
  // 997 leaves plus inner make 998 items in bar. Three more in inner would make 1001; two make
  // exactly 1000.
  json bar_items = leaves(997);
  bar_items.push_back({{"rid", inner}, {"kind", "Submenu"}});
  Rid bar = make("Menu", {{"items", bar_items}});
  ASSERT_EQ(call("set_as_app_menu", {{"rid", bar}, {"kind", "Menu"}}).rfind("ok:", 0), 0u);
  int changes = platform_->changes;
  EXPECT_EQ(
      call("insert", {{"rid", inner}, {"kind", "Submenu"}, {"position", 0}, {"items", leaves(3)}}),
      "err:invalid args `items` for command `insert`: " + kTreeBound);
  EXPECT_TRUE(object(inner)->items.empty());
  // The refused insert left inner unchanged and sent no notification. The accepted append notifies
  // once, because inner is part of the installed menu.
  EXPECT_EQ(platform_->changes, changes);
  EXPECT_EQ(call("append", {{"rid", inner}, {"kind", "Submenu"}, {"items", leaves(2)}}), "ok:null");
  EXPECT_EQ(platform_->changes, changes + 1);
}

// A tree grown past the bound while it was not shown (the same submenu
// added to two of its parts) is refused when a page shows it.
TEST_F(MenuPluginTest, ShowingATreePastTheBoundIsRefused) {
  // Each append succeeds, since each part alone holds 602 items. Together, menu then holds left,
  // right and two uses of shared's 601 nodes, 1204 items in all.
  Rid shared = make("Submenu", {{"text", "shared"}, {"items", leaves(600)}});
  Rid left = make("Submenu", {{"text", "left"}});
  Rid right = make("Submenu", {{"text", "right"}});
  Rid menu = make(
      "Menu",
      {{"items", {{{"rid", left}, {"kind", "Submenu"}}, {{"rid", right}, {"kind", "Submenu"}}}}});
  for (Rid part : {left, right}) {
    ASSERT_EQ(call("append", {{"rid", part},
                              {"kind", "Submenu"},
                              {"items", {{{"rid", shared}, {"kind", "Submenu"}}}}}),
              "ok:null");
  }
  json args = {{"rid", menu}, {"kind", "Menu"}};
  for (const char* command : {"set_as_app_menu", "set_as_window_menu", "popup"}) {
    // Every command that shows a menu first checks the whole tree and reports the bound with the
    // command's name. Nothing reaches the platform.
    EXPECT_EQ(call(command, args), fmt::format("err:command `{}`: {}", command, kTreeBound));
  }
  EXPECT_EQ(platform_->app_menu, nullptr);
  EXPECT_TRUE(platform_->window_menus.empty());
  EXPECT_TRUE(platform_->popups.empty());
}

TEST(MenuPlugin, WithoutAPlatformMenusAreBuiltButNotShown) {
  // With no platform, no default menu and an empty app name, building still works. Installing a
  // menu and create_default are refused.
  auto plugin = make_menu_plugin({std::make_shared<ResourceTable>(), nullptr, nullptr, ""});
  EXPECT_EQ(call_plugin(*plugin, "new", {{"kind", "Menu"}, {"options", {{"id", "m"}}}}),
            R"(ok:{"id":"m","rid":1})");
  EXPECT_EQ(call_plugin(*plugin, "set_as_app_menu", {{"rid", 1}, {"kind", "Menu"}}),
            "err:command `set_as_app_menu`: no menus can be shown here");
  EXPECT_EQ(call_plugin(*plugin, "create_default", json::object()),
            "err:this application has no default menu");
}

}  // namespace
}  // namespace lumivex::shell
