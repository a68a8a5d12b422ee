// The kept worker thread: steps one after another share it, a step given while it is busy runs
// on a thread of its own at once, and a step that throws leaves it for the next. A job's end
// notice reaches its owner's thread once its result is in place.
#include <gtest/gtest.h>

#include <QCoreApplication>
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

// The notice runs on the owner's thread, after the result can be taken, also for a body that
// threw; a notice dropped before the end, or whose owner went, never runs.
TEST(WorkerJobNotice, TheEndIsToldOnTheOwnersThreadOnceTheResultIsThere) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "a body that threw" : "a body with a result");
    QObject owner;
    Gate gate;
    auto job = std::make_shared<WorkerJob<int>>(7);
    int told = 0;
    bool finishedWhenTold = false;
    QThread* toldOn = nullptr;
    job->NoticeWhenFinished(&owner, [&] {
      ++told;
      finishedWhenTold = job->IsFinished();
      toldOn = QThread::currentThread();
    });
    WorkerThread::Start(WorkerJob<int>::Runner(job, [&gate, throws]() -> int {
      gate.Wait();
      if (throws) throw std::runtime_error("a failed step");
      return 42;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0) << "told before the body ended";
    gate.Open();
    QElapsedTimer clock;
    clock.start();
    while (told == 0 && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(finishedWhenTold);
    EXPECT_EQ(toldOn, QThread::currentThread());
    EXPECT_EQ(job->Take(), throws ? std::nullopt : std::optional<int>(42));
  }

  bool told = false;
  QObject owner;
  auto dropped = std::make_shared<WorkerJob<int>>();
  dropped->NoticeWhenFinished(&owner, [&told] { told = true; });
  dropped->DropNotice();
  dropped->Finish(1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(told) << "a dropped notice was told";

  auto gone = std::make_shared<WorkerJob<int>>();
  auto* shortLived = new QObject;
  gone->NoticeWhenFinished(shortLived, [&told] { told = true; });
  gone->Finish(2);
  delete shortLived;  // the posted notice goes with its owner
  QCoreApplication::processEvents();
  EXPECT_FALSE(told) << "a notice was told after its owner went";
}

}  // namespace
