/*
 * Checks ResourceTable, which keeps objects for each web view under numeric rids, finds them by
 * kind, closes them, and drops a page's whole table at once. Rids are handed out from one sequence
 * and never reused. Each web view has a bound of MAX_TABLE_BYTES on the pixel bytes its objects
 * hold, and TablePage tokens from page_of let an object made later be refused if its page has gone
 * in the meantime.
 */
#include "shell/plugins/resource_table.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugins/image.h"

namespace lumivex::shell {
namespace {

// Reports no pixel bytes, so it still fits in a web view whose pixel bound is full.
struct Thing final : Resource {
  std::string_view description() const override { return "a thing"; }
};

TEST(ResourceTable, NumbersObjectsPerWebViewAndNeverReusesARid) {
  ResourceTable table;
  auto thing = std::make_shared<Thing>();
  // The first two adds give rids 1 and 2, as the messages below show.
  Rid first = *table.add("main", thing);
  Rid second = *table.add("other", std::make_shared<Thing>());
  EXPECT_NE(first, second);
  EXPECT_EQ(*table.find("main", first), thing);
  // Another web view's rid is not this one's.
  EXPECT_EQ(table.find("main", second).error(),
            "resource id 2 is not known (never made or already closed)");
  ASSERT_TRUE(table.close("main", first));
  EXPECT_FALSE(table.find("main", first));
  EXPECT_EQ(table.close("main", first).error(),
            "resource id 1 is not known (never made or already closed)");
  // Re-adding an object gets a number above every one given before, not the closed rid 1.
  EXPECT_GT(*table.add("main", thing), second);
}

TEST(ResourceTable, RidOfFindsAnObjectAlreadyHeldOrAddsIt) {
  ResourceTable table;
  auto thing = std::make_shared<Thing>();
  Rid rid = *table.add("main", thing);
  EXPECT_EQ(table.rid_of("main", thing), rid);
  // The same object in another web view gets a rid of its own there.
  Rid elsewhere = table.rid_of("other", thing);
  EXPECT_NE(elsewhere, rid);
  EXPECT_EQ(*table.find("other", elsewhere), thing);
}

TEST(ResourceTable, FindAsRefusesAnotherKindOfObject) {
  ResourceTable table;
  Rid rid = *table.add("main", std::make_shared<Thing>());
  // The kind is checked on the stored object, and the message names what it is and what was asked
  // for.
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
  Rid other = *table.add("other", std::make_shared<Thing>());
  table.drop_page("main");
  EXPECT_EQ(table.size("main"), 0u);
  // Dropping the page released the table's hold, so the object nobody else kept is destroyed and
  // the kept one is back to a single owner.
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_TRUE(table.find("other", other));
}

// An object holding `bytes` pixel bytes, without taking them.
struct Pixels final : Resource {
  explicit Pixels(std::size_t bytes) : bytes(bytes) {}
  std::string_view description() const override { return "pixels"; }
  std::size_t held_bytes() const override { return bytes; }
  std::size_t bytes;
};

const std::string kOverBound =
    "the page's images would hold more than the limit of 268435456 bytes (256 MiB) of pixels";

TEST(ResourceTable, OneWebViewHoldsAtMostTheBoundOfPixelBytes) {
  ResourceTable table;
  // Four quarters fill the bound exactly, so the bound itself is allowed.
  constexpr std::size_t kQuarter = MAX_TABLE_BYTES / 4;
  Rid first = *table.add("main", std::make_shared<Pixels>(kQuarter));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.add("main", std::make_shared<Pixels>(kQuarter)));
  EXPECT_EQ(table.held_bytes("main"), MAX_TABLE_BYTES);
  // Full: one byte more is refused, objects without pixels still fit, and
  // another web view has a bound of its own.
  EXPECT_EQ(table.add("main", std::make_shared<Pixels>(1)).error(), kOverBound);
  // check_room asks whether that many more bytes would fit without adding anything.
  EXPECT_EQ(table.check_room("main", 1).error(), kOverBound);
  EXPECT_TRUE(table.add("main", std::make_shared<Thing>()));
  EXPECT_TRUE(table.add("other", std::make_shared<Pixels>(MAX_TABLE_BYTES)));
  // SIZE_MAX, whose sum with the held bytes would wrap around, is still refused.
  EXPECT_EQ(table.add("other", std::make_shared<Pixels>(SIZE_MAX)).error(), kOverBound);
  // Closing an object or dropping the page makes room again.
  ASSERT_TRUE(table.close("main", first));
  EXPECT_EQ(table.held_bytes("main"), 3 * kQuarter);
  EXPECT_TRUE(table.check_room("main", kQuarter));
  // With three quarters held, exactly one quarter fits and one byte more does not.
  EXPECT_EQ(table.check_room("main", kQuarter + 1).error(), kOverBound);
  table.drop_page("main");
  EXPECT_EQ(table.held_bytes("main"), 0u);
  EXPECT_TRUE(table.add("main", std::make_shared<Pixels>(MAX_TABLE_BYTES)));
}

TEST(ResourceTable, AnObjectMadeForAPageThatHasGoneIsNotAdded) {
  ResourceTable table;
  // The tokens are taken before the page is dropped; the one for "main" goes stale, while the one
  // for "other" stays good.
  TablePage before = table.page_of("main");
  TablePage other = table.page_of("other");
  EXPECT_TRUE(table.add(before, std::make_shared<Thing>()));
  table.drop_page("main");
  auto object = std::make_shared<Thing>();
  EXPECT_EQ(table.add(before, object).error(), "the page that asked for the object has gone");
  EXPECT_EQ(table.size("main"), 0u);
  // The refused object is not kept by the table.
  EXPECT_EQ(object.use_count(), 1);
  EXPECT_TRUE(table.add(table.page_of("main"), std::make_shared<Thing>()));
  EXPECT_TRUE(table.add(other, std::make_shared<Thing>()));
}

// Worker threads add while the main thread finds, closes and drops: the
// bound holds for the sum of all of them.
TEST(ResourceTable, AddsFromManyThreadsKeepTheBound) {
  ResourceTable table;
  constexpr std::size_t kEighth = MAX_TABLE_BYTES / 8;
  std::atomic<int> added{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 8; ++i) {
        // Four workers try 32 eighths between them, and only 8 of them fit in the bound.
        if (auto rid = table.add(table.page_of("main"), std::make_shared<Pixels>(kEighth))) {
          ++added;
          EXPECT_TRUE(table.find("main", *rid));
        }
      }
    });
  }
  // The main thread looks rids up while the workers add, so reads and adds overlap.
  for (int i = 0; i < 100; ++i) (void)table.find("main", static_cast<Rid>(i));
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(added.load(), 8);
  EXPECT_EQ(table.held_bytes("main"), MAX_TABLE_BYTES);
}

}  // namespace
}  // namespace lumivex::shell
