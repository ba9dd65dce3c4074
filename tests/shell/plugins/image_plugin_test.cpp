/*
 * Tests the image plug-in, which makes images from raw RGBA pixels, from encoded bytes and from
 * file paths. It keeps them as resources in a table per web view and answers size and rgba queries
 * by resource id. The fixture passes a shared table and a fake decoder to make_image_plugin and
 * keeps both, to seed or inspect them; rid parses the id out of an "ok:" outcome. The tests cover
 * round trips, ownership by the caller's web view, refusals, work deferred to spawned tasks,
 * results dropped when their page went, the per-web-view byte bound, and running without a
 * decoder.
 */
#include "shell/plugins/image_plugin.h"

#include <gtest/gtest.h>

#include "shell/plugins/image_decoder-fake.h"
#include "shell/plugins/plugin_call.h"

namespace lumivex::shell {
namespace {

using nlohmann::json;
using testing::call_plugin;

class ImagePluginTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so table_ and decoder_ exist before plugin_
  // takes them.
  ImagePluginTest()
      : table_(std::make_shared<ResourceTable>()),
        decoder_(std::make_shared<FakeImageDecoderService>()),
        plugin_(make_image_plugin({table_, decoder_})) {}

  std::string call(const std::string& command, json args) {
    return call_plugin(*plugin_, command, std::move(args));
  }
  // The rid that a successful call returned.
  Rid rid(const std::string& outcome) {
    EXPECT_EQ(outcome.rfind("ok:", 0), 0u) << outcome;
    // A failed outcome is recorded as a test failure and gives 0, below the smallest rid the
    // commands accept, so the test runs on without parsing an error text.
    return outcome.rfind("ok:", 0) == 0 ? json::parse(outcome.substr(3)).get<Rid>() : 0;
  }

  std::shared_ptr<ResourceTable> table_;
  std::shared_ptr<FakeImageDecoderService> decoder_;
  std::unique_ptr<Plugin> plugin_;
};

TEST_F(ImagePluginTest, NewFromPixelsRoundTripsThroughRgbaAndSize) {
  // Twenty-four values are 3 by 2 pixels at 4 bytes each.
  std::vector<int> pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  Rid image = rid(call("new", {{"rgba", pixels}, {"width", 3}, {"height", 2}}));
  // size replies with height and width as an object.
  EXPECT_EQ(call("size", {{"rid", image}}), R"(ok:{"height":2,"width":3})");
  EXPECT_EQ(call("rgba", {{"rid", image}}), "ok:" + json(pixels).dump());
}

TEST_F(ImagePluginTest, FromBytesAndFromPathDecode) {
  // encode takes width, height and pixel bytes; eight bytes are 1 by 2 pixels at 4 bytes each.
  auto encoded = FakeImageDecoderService::encode(1, 2, {9, 8, 7, 6, 5, 4, 3, 2});
  Rid decoded = rid(call("from_bytes", {{"bytes", encoded}}));
  EXPECT_EQ(call("size", {{"rid", decoded}}), R"(ok:{"height":2,"width":1})");
  EXPECT_EQ(call("rgba", {{"rid", decoded}}), "ok:[9,8,7,6,5,4,3,2]");
  // from_path finds these bytes under this path in the fake, so no real file is needed.
  decoder_->files["/icons/a.png"] = encoded;
  Rid file = rid(call("from_path", {{"path", "/icons/a.png"}}));
  EXPECT_EQ(call("rgba", {{"rid", file}}), "ok:[9,8,7,6,5,4,3,2]");
  // Each decode makes a new resource with a fresh id.
  EXPECT_NE(file, decoded);
}

TEST_F(ImagePluginTest, ImagesBelongToTheCallersWebView) {
  Rid image = rid(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}));
  // For another web view the rid is unknown, worded as for an id never made.
  EXPECT_EQ(call_plugin(*plugin_, "size", {{"rid", image}}, {"main", "other"}),
            "err:resource id 1 is not known (never made or already closed)");
}

TEST_F(ImagePluginTest, Refusals) {
  struct Thing final : Resource {
    std::string_view description() const override { return "a thing"; }
  };
  // A resource that is not an image takes rid 1 in the same table; the last case uses it.
  Rid other = *table_->add("main", std::make_shared<Thing>());
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  const std::string side = "a whole number from 0 to 4294967295";
  // Worked limits: 1x1 needs 4 bytes, so 3 is refused; 16385 is over 16384 on a side; 4097x4096 is
  // 16781312 pixels, over 16777216. The size checks run before the rgba length check, since empty
  // arrays reach them.
  const Case cases[] = {
      {"new",
       {{"width", 1}, {"height", 1}},
       "err:invalid args `rgba` for command `new`: missing, expected an array of whole numbers "
       "from 0 to 255"},
      {"new",
       {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "err:invalid args `rgba` for command `new`: expected 4 bytes for 1x1 pixels, got 3"},
      {"new",
       {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
       "err:invalid args `rgba` for command `new`: expected an array of whole numbers from 0 to "
       "255"},
      {"new",
       {{"rgba", json::array()}, {"width", 0}, {"height", 1}},
       "err:image size 0x1 is empty"},
      {"new",
       {{"rgba", json::array()}, {"width", 16385}, {"height", 1}},
       "err:image size 16385x1 is larger than 16384 pixels on a side"},
      {"new",
       {{"rgba", json::array()}, {"width", 4097}, {"height", 4096}},
       "err:image size 4097x4096 has 16781312 pixels, more than the limit of 16777216"},
      {"new",
       {{"rgba", json::array()}, {"width", -1}, {"height", 1}},
       "err:invalid args `width` for command `new`: expected " + side},
      {"new",
       {{"rgba", json::array()}, {"width", 1}},
       "err:invalid args `height` for command `new`: missing, expected " + side},
      {"from_bytes", {{"bytes", {1, 2, 3}}}, "err:the image data is not in a known format"},
      {"from_bytes",
       {{"bytes", FakeImageDecoderService::encode(255, 1, {})}},
       "err:image size 20000x1 is larger than 16384 pixels on a side"},
      {"from_bytes",
       {{"bytes", "iVBORw0KGgo="}},
       "err:invalid args `bytes` for command `from_bytes`: expected an array of whole numbers "
       "from 0 to 255"},
      {"from_path",
       {{"path", "/missing.png"}},
       "err:cannot read image file `/missing.png`: No such file or directory (os error 2)"},
      {"from_path",
       {{"path", ""}},
       "err:invalid args `path` for command `from_path`: expected a non-empty path"},
      {"from_path", json::object(),
       "err:invalid args `path` for command `from_path`: missing, expected a string"},
      {"rgba", {{"rid", 99}}, "err:resource id 99 is not known (never made or already closed)"},
      {"size",
       {{"rid", "1"}},
       "err:invalid args `rid` for command `size`: expected a whole number from 1 to 4294967295"},
      {"rgba", json::array(), "err:invalid args for command `rgba`: expected an object"},
      {"rgba", {{"rid", other}}, "err:resource id 1 is a thing, not an image"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.args), c.expected) << c.command << " " << c.args.dump();
  }
}

// Holds the tasks that a call spawns until the test runs them.
class HeldTasks final : public TaskRunner {
 public:
  // spawn only queues the task; nothing runs until run_all.
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void run_all() {
    // Tasks run in spawn order, then the queue is emptied.
    for (auto& task : tasks) task();
    tasks.clear();
  }
  std::vector<std::function<void()>> tasks;
};

// Decoding and the pixels' reply run as tasks; what is wrong with the call
// itself is answered at once, before any task.
TEST_F(ImagePluginTest, DecodingAndPixelRepliesAnswerFromTheirTasks) {
  HeldTasks tasks;
  auto start = [&](const std::string& command, json args) {
    auto reply = std::make_shared<testing::RecordingResponder>();
    // The call is built directly so that the held runner receives any spawned work.
    CommandCall call{command, std::move(args), {}, reply, &tasks, Caller{"main", "main"}};
    EXPECT_TRUE(plugin_->handle(call));
    return reply;
  };
  Rid image = rid(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}));
  decoder_->files["/a.png"] = FakeImageDecoderService::encode(1, 1, {5, 6, 7, 8});
  auto pixels = start("rgba", {{"rid", image}});
  auto decoded =
      start("from_bytes", {{"bytes", FakeImageDecoderService::encode(1, 1, {1, 1, 1, 1})}});
  auto read = start("from_path", {{"path", "/a.png"}});
  auto unknown = start("rgba", {{"rid", 99}});
  // Three calls spawned a task; the unknown rid was refused at once without one.
  EXPECT_EQ(tasks.tasks.size(), 3u);
  EXPECT_EQ(unknown->answers(), 1);
  EXPECT_EQ(pixels->answers() + decoded->answers() + read->answers(), 0);
  // The image is read from the task even when the page closed it meanwhile.
  ASSERT_TRUE(table_->close("main", image));
  tasks.run_all();
  // The task still answers with the closed image's pixels.
  EXPECT_EQ(pixels->outcome(), "ok:[1,2,3,4]");
  // The decoded and file images become readable only once their tasks have run.
  EXPECT_EQ(call("rgba", {{"rid", rid(decoded->outcome())}}), "ok:[1,1,1,1]");
  EXPECT_EQ(call("rgba", {{"rid", rid(read->outcome())}}), "ok:[5,6,7,8]");
}

// An image decoded for a page that has gone (reloaded, navigated) is not
// added to the table of the page that followed it.
TEST_F(ImagePluginTest, AnImageDecodedAfterItsPageWentIsDropped) {
  HeldTasks tasks;
  auto reply = std::make_shared<testing::RecordingResponder>();
  CommandCall call{"from_bytes", {{"bytes", FakeImageDecoderService::encode(1, 1, {1, 2, 3, 4})}},
                   {},           reply,
                   &tasks,       Caller{"main", "main"}};
  ASSERT_TRUE(plugin_->handle(call));
  // The page goes after handle has returned but before the decoding task runs.
  table_->drop_page("main");
  tasks.run_all();
  EXPECT_EQ(reply->outcome(), "err:the page that asked for the object has gone");
  // The decoded image was not kept under "main".
  EXPECT_EQ(table_->size("main"), 0u);
}

TEST_F(ImagePluginTest, TheWebViewsPixelBoundRefusesNewAndDecodedImages) {
  struct Full final : Resource {
    std::string_view description() const override { return "pixels"; }
    // Leaves room for exactly 4 bytes, one 1x1 RGBA pixel.
    std::size_t held_bytes() const override { return MAX_TABLE_BYTES - 4; }
  };
  ASSERT_TRUE(table_->add("main", std::make_shared<Full>()));
  const std::string over =
      "err:the page's images would hold more than the limit of 268435456 bytes (256 MiB) of "
      "pixels";
  // One pixel still fits; two do not, however they are made.
  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}}), over);
  EXPECT_EQ(call("from_bytes",
                 {{"bytes", FakeImageDecoderService::encode(1, 2, std::vector<std::uint8_t>(8))}}),
            over);
  decoder_->files["/two.png"] = FakeImageDecoderService::encode(2, 1, std::vector<std::uint8_t>(8));
  EXPECT_EQ(call("from_path", {{"path", "/two.png"}}), over);
  // One pixel fits and uses up the last 4 bytes, so the same call is refused next.
  rid(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}));
  EXPECT_EQ(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}), over);
  // Another web view has its own bound.
  EXPECT_EQ(call_plugin(*plugin_, "new",
                        {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}},
                        {"main", "other"})
                .rfind("ok:", 0),
            0u);
}

TEST(ImagePlugin, WithoutADecoderOnlyPixelsAreTaken) {
  // With a null decoder, from_bytes is refused while new still works from pixels.
  auto plugin = make_image_plugin({std::make_shared<ResourceTable>(), nullptr});
  EXPECT_EQ(call_plugin(*plugin, "from_bytes", {{"bytes", {1}}}), "err:no image decoder here");
  // The first resource in a fresh table gets rid 1.
  EXPECT_EQ(call_plugin(*plugin, "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}),
            "ok:1");
}

}  // namespace
}  // namespace lumivex::shell
