#include "shell/plugins/resource_table.h"

#include <gtest/gtest.h>

#include "shell/plugins/image.h"

namespace lumivex::shell {
namespace {

struct Thing final : Resource {
  std::string_view description() const override { return "a thing"; }
};

TEST(ResourceTable, NumbersObjectsPerWebViewAndNeverReusesARid) {
  ResourceTable table;
  auto thing = std::make_shared<Thing>();
  Rid first = table.add("main", thing);
  Rid second = table.add("other", std::make_shared<Thing>());
  EXPECT_NE(first, second);
  EXPECT_EQ(*table.find("main", first), thing);
  // Another web view's rid is not this one's.
  EXPECT_EQ(table.find("main", second).error(),
            "resource id 2 is not known (never made or already closed)");
  ASSERT_TRUE(table.close("main", first));
  EXPECT_FALSE(table.find("main", first));
  EXPECT_EQ(table.close("main", first).error(),
            "resource id 1 is not known (never made or already closed)");
  EXPECT_GT(table.add("main", thing), second);
}

TEST(ResourceTable, RidOfFindsAnObjectAlreadyHeldOrAddsIt) {
  ResourceTable table;
  auto thing = std::make_shared<Thing>();
  Rid rid = table.add("main", thing);
  EXPECT_EQ(table.rid_of("main", thing), rid);
  Rid elsewhere = table.rid_of("other", thing);
  EXPECT_NE(elsewhere, rid);
  EXPECT_EQ(*table.find("other", elsewhere), thing);
}

TEST(ResourceTable, FindAsRefusesAnotherKindOfObject) {
  ResourceTable table;
  Rid rid = table.add("main", std::make_shared<Thing>());
  EXPECT_EQ(table.find_as<Image>("main", rid, "an image").error(),
            "resource id 1 is a thing, not an image");
}

TEST(ResourceTable, DroppingAPageDropsOnlyItsTableAndObjectsStillInUseLive) {
  ResourceTable table;
  auto kept = std::make_shared<Thing>();
  std::weak_ptr<Thing> gone;
  {
    auto dropped = std::make_shared<Thing>();
    gone = dropped;
    table.add("main", dropped);
  }
  table.add("main", kept);
  Rid other = table.add("other", std::make_shared<Thing>());
  table.drop_page("main");
  EXPECT_EQ(table.size("main"), 0u);
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_TRUE(table.find("other", other));
}

}  // namespace
}  // namespace lumivex::shell
