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
  ImagePluginTest()
      : table_(std::make_shared<ResourceTable>()),
        decoder_(std::make_shared<FakeImageDecoder>()),
        plugin_(make_image_plugin({table_, decoder_})) {}

  std::string call(const std::string& command, json args) {
    return call_plugin(*plugin_, command, std::move(args));
  }
  // The rid that a successful call returned.
  Rid rid(const std::string& outcome) {
    EXPECT_EQ(outcome.rfind("ok:", 0), 0u) << outcome;
    return outcome.rfind("ok:", 0) == 0 ? json::parse(outcome.substr(3)).get<Rid>() : 0;
  }

  std::shared_ptr<ResourceTable> table_;
  std::shared_ptr<FakeImageDecoder> decoder_;
  std::unique_ptr<Plugin> plugin_;
};

TEST_F(ImagePluginTest, NewFromPixelsRoundTripsThroughRgbaAndSize) {
  std::vector<int> pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  Rid image = rid(call("new", {{"rgba", pixels}, {"width", 3}, {"height", 2}}));
  EXPECT_EQ(call("size", {{"rid", image}}), R"(ok:{"height":2,"width":3})");
  EXPECT_EQ(call("rgba", {{"rid", image}}), "ok:" + json(pixels).dump());
}

TEST_F(ImagePluginTest, FromBytesAndFromPathDecode) {
  auto encoded = FakeImageDecoder::encode(1, 2, {9, 8, 7, 6, 5, 4, 3, 2});
  Rid decoded = rid(call("from_bytes", {{"bytes", encoded}}));
  EXPECT_EQ(call("size", {{"rid", decoded}}), R"(ok:{"height":2,"width":1})");
  EXPECT_EQ(call("rgba", {{"rid", decoded}}), "ok:[9,8,7,6,5,4,3,2]");
  decoder_->files["/icons/a.png"] = encoded;
  Rid file = rid(call("from_path", {{"path", "/icons/a.png"}}));
  EXPECT_EQ(call("rgba", {{"rid", file}}), "ok:[9,8,7,6,5,4,3,2]");
  EXPECT_NE(file, decoded);
}

TEST_F(ImagePluginTest, ImagesBelongToTheCallersWebView) {
  Rid image = rid(call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}));
  EXPECT_EQ(call_plugin(*plugin_, "size", {{"rid", image}}, {"main", "other"}),
            "err:resource id 1 is not known (never made or already closed)");
}

TEST_F(ImagePluginTest, Refusals) {
  struct Thing final : Resource {
    std::string_view description() const override { return "a thing"; }
  };
  Rid other = table_->add("main", std::make_shared<Thing>());
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  const std::string side = "a whole number from 0 to 4294967295";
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
       {{"rgba", json::array()}, {"width", -1}, {"height", 1}},
       "err:invalid args `width` for command `new`: expected " + side},
      {"new",
       {{"rgba", json::array()}, {"width", 1}},
       "err:invalid args `height` for command `new`: missing, expected " + side},
      {"from_bytes", {{"bytes", {1, 2, 3}}}, "err:the image data is not in a known format"},
      {"from_bytes",
       {{"bytes", FakeImageDecoder::encode(255, 1, {})}},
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

TEST(ImagePlugin, WithoutADecoderOnlyPixelsAreTaken) {
  auto plugin = make_image_plugin({std::make_shared<ResourceTable>(), nullptr});
  EXPECT_EQ(call_plugin(*plugin, "from_bytes", {{"bytes", {1}}}), "err:no image decoder here");
  EXPECT_EQ(call_plugin(*plugin, "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}),
            "ok:1");
}

}  // namespace
}  // namespace lumivex::shell
