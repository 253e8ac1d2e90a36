// The process's limits and the guards that hold parts of them, in-process.
#include "exporter/budget.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace ohmlet::exporter {
namespace {

// Checks how a descriptor limit is split into places, and that the two scope-bound guards,
// MemoryCharge and Slot, give back exactly what they took. Both guards work on a total the test
// owns, declared outside the inner braces so that it outlives them and can be read after they are
// gone.
TEST(DeriveLimits, SharesTheDescriptorsBetweenScrapesAndConnections) {
  const struct {
    long descriptors;
    // 0 leaves the number of scrapes to be derived. For 1024 descriptors the row's places add up
    // to 248 + 744 = 992, which leaves 32 for other uses.
    int max_scrapes;
    int scrapes, connections, reserve, per_address;
  } cases[] = {
      // A quarter of what is left for scrapes, the rest for connections.
      {1024, 0, 248, 744, 46, 372},
      {64, 0, 8, 24, 4, 12},
      {48, 8, 8, 8, 4, 4},
      // The ceilings: 1024 scrapes, 16384 connections.
      {524288, 0, 1024, 16384, 1024, 8192},
      {0, 0, 1024, 16384, 1024, 8192},
      {LONG_MAX, 0, 1024, 16384, 1024, 8192},
      {32768, 100000, 100000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<Limits> limits = DeriveLimits(c.descriptors, c.max_scrapes, why);
    // Zero connections marks a row that must be refused. The message is compared whole, numbers
    // included, so another such row would need its own text.
    if (c.connections == 0) {
      EXPECT_FALSE(limits) << c.descriptors;
      EXPECT_EQ(why,
                "the descriptor limit (32768) leaves room for 0 connections beside 100000 scrapes; "
                "raise it (ulimit -n) or lower --max-scrapes");
      continue;
    }
    ASSERT_TRUE(limits) << c.descriptors << ": " << why;
    EXPECT_EQ(limits->scrapes, c.scrapes) << c.descriptors;
    EXPECT_EQ(limits->connections, c.connections) << c.descriptors;
    EXPECT_EQ(limits->reserve, c.reserve) << c.descriptors;
    EXPECT_EQ(limits->per_address, c.per_address) << c.descriptors;
  }
  std::string why;
  // With 32 kept back and one scrape, 40 leaves 7 connections and is refused; 41 leaves 8 and is
  // enough.
  EXPECT_FALSE(DeriveLimits(40, 1, why));  // 7 connections
  EXPECT_TRUE(DeriveLimits(41, 1, why));
}

TEST(MemoryCharge, GrowsWithinTheBudgetAndGivesItAllBackByScope) {
  MemoryBudget budget(1000);
  {
    MemoryCharge first(budget);
    EXPECT_TRUE(first.Set(600));
    MemoryCharge second(budget);
    // 600 + 401 is one byte over 1000. A refused Set changes nothing, so the charge keeps its
    // former size.
    EXPECT_FALSE(second.Set(401));
    EXPECT_EQ(second.bytes(), 0u);
    EXPECT_TRUE(second.Set(400));
    EXPECT_EQ(budget.in_use(), 1000u);
    EXPECT_FALSE(first.Set(601));
    EXPECT_EQ(first.bytes(), 600u);
    EXPECT_TRUE(first.Set(100));  // shrinking always succeeds
    EXPECT_EQ(budget.in_use(), 500u);
    // A move takes the charge along; the moved-from one holds nothing.
    MemoryCharge moved = std::move(second);
    EXPECT_EQ(second.bytes(), 0u);
    EXPECT_EQ(budget.in_use(), 500u);
    // Assigning over a charge first gives back what it held: the 400 go and the 100 arrive.
    moved = std::move(first);
    EXPECT_EQ(budget.in_use(), 100u);
    // Adding SIZE_MAX to the 100 in use would wrap round to 99 and seem to fit; it must be
    // refused.
    EXPECT_FALSE(moved.Set(SIZE_MAX));
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(Slot, HoldsAPlaceUpToTheCapAndGivesItBackByScope) {
  std::atomic<int> count{0};
  {
    std::optional<Slot> first = Slot::Take(count, 2);
    std::optional<Slot> second = Slot::Take(count, 2);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(Slot::Take(count, 2));
    EXPECT_EQ(count, 2);
    Slot moved = std::move(*second);
    // Destroying the moved-from slot must not lower the count, as its place now belongs to the
    // other.
    second.reset();
    EXPECT_EQ(count, 2);
  }
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace ohmlet::exporter
