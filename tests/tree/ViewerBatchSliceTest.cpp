// One slice of a batch: where it stops (count, clock, end) and where it leaves off on a failure.
#include "tree/ViewerBatchSlice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct SliceCase {
  const char* name;
  int next, size, maxItems;
  double budget, tick;  // the fake clock moves by tick at every reading
  std::vector<int> added;
};

TEST(ViewerBatchSlice, StopsAtTheCountTheBudgetOrTheEndOfTheBatch) {
  // With tick 3 and budget 10, three items fit. With tick 10 the budget is used up exactly before
  // an item goes in, so a slice may add nothing while items are left: a count of 0 alone does not
  // mean the end of the batch.
  const SliceCase cases[] = {
      {"count", 0, 10, 4, 1e9, 1, {0, 1, 2, 3}},
      {"budget", 0, 10, 64, 10, 3, {0, 1, 2}},
      {"end from the middle", 8, 10, 64, 1e9, 1, {8, 9}},
      {"budget spent at the first item", 5, 10, 64, 10, 10, {}},
      {"nothing left", 10, 10, 64, 1e9, 1, {}},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    double clock = 0;
    std::vector<int> added;
    int next = c.next;
    // The clock moves before it is returned, so the first reading is already one tick, not 0. The
    // slice advances next in place.
    const int count = ViewerBatchSlice::AddTimed(next, c.size, c.maxItems, c.budget, [&] { return clock += c.tick; },
                                                 [&](int i) { added.push_back(i); });
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(count, static_cast<int>(c.added.size()));
    EXPECT_EQ(next, c.next + count);
  }
}

TEST(ViewerBatchSlice, AFailingItemIsWhereTheSliceLeavesOff) {
  std::vector<int> added;
  int next = 3;
  EXPECT_THROW(ViewerBatchSlice::AddTimed(next, 10, 64, 1e9, [] { return 0.0; },
                                          [&](int i) {
                                            // Thrown before the push, so 5 is missing from added
                                            // while next still names it. The clock stands at 0, so
                                            // the budget can't end the slice first.
                                            if (i == 5) throw std::runtime_error("row");
                                            added.push_back(i);
                                          }),
               std::runtime_error);
  EXPECT_EQ(added, (std::vector<int>{3, 4}));
  EXPECT_EQ(next, 5);
}

}  // namespace
