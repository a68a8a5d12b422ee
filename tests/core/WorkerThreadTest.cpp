// The kept worker thread: steps one after another share it, a step given while it is busy runs
// on a thread of its own at once, and a step that throws leaves it for the next.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "common/Gate.h"
#include "core/WorkerJob.h"

namespace {

// Steps run so far on the calling thread: 1 on a thread that runs its first.
int StepOnThisThread() {
  thread_local int steps = 0;
  return ++steps;
}

bool PollFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 5000) return false;
    QThread::msleep(1);
  }
  return true;
}

TEST(WorkerThreadKept, StepsOneAfterAnotherRunOnTheOneThreadEvenAfterOneThrows) {
  WorkerThread::Kept kept;
  std::atomic<int> seen[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    kept.Start([&seen, i] {
      seen[i] = StepOnThisThread();
      if (i == 1) throw std::runtime_error("a failed step");
    });
    ASSERT_TRUE(PollFor([&] { return seen[i] != 0 && kept.Idle(); })) << "step " << i;
  }
  EXPECT_EQ(seen[0], 1) << "the kept thread is a thread of its own";
  EXPECT_EQ(seen[1], 2);
  EXPECT_EQ(seen[2], 3) << "a step that threw leaves the thread for the next";
}

TEST(WorkerThreadKept, AStepGivenWhileItIsBusyRunsAtOnceOnAThreadOfItsOwn) {
  Gate gate;
  std::atomic<bool> firstDone{false};
  std::atomic<int> second{0};
  {
    WorkerThread::Kept kept;
    kept.Start([&] {
      gate.Wait();
      firstDone = true;
    });
    EXPECT_FALSE(kept.Idle());
    kept.Start([&] { second = StepOnThisThread(); });
    EXPECT_TRUE(PollFor([&] { return second != 0; })) << "the second step waited for the first";
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(firstDone);
  }
  // Going away waits for no step; the one that runs still finishes.
  gate.Open();
  EXPECT_TRUE(PollFor([&] { return firstDone.load(); }));
}

}  // namespace
