// Work cut into shares: every share runs exactly once, share 0 on the calling thread, and the
// call returns only once all of them have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/ThreadShares.h"

TEST(ThreadShares, EveryShareRunsOnceAndHasEndedWhenTheCallReturns) {
  for (const int shares : {0, 1, 2, 7}) {
    SCOPED_TRACE(shares);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(shares));
    std::thread::id first;
    ThreadShares::Run(shares, [&](int share) {
      if (share == 0) first = std::this_thread::get_id();
      // Long enough that a call returning before its helpers end would see a count missing.
      if (share > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      runs[static_cast<size_t>(share)].fetch_add(1);
    });
    for (int k = 0; k < shares; ++k) EXPECT_EQ(runs[static_cast<size_t>(k)].load(), 1) << "share " << k;
    if (shares > 0) {
      EXPECT_EQ(first, std::this_thread::get_id());
    }
  }
}
