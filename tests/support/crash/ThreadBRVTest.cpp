/*
 * Checks the pause and resume protocol between a worker thread and its owner, first with a small
 * Worker and then with ThreadSystemReport. A worker pauses itself and publishes a reason; the
 * owner polls for the Paused state, marks the reason finished and resumes it. Stop ends a worker
 * inside a pause by way of a ThreadStopped exception. The tests play the owner's part, so flags
 * such as pauseForever and ObtainProfile are set before start.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>

#include <atomic>

#include "core/UnsupportedOperationException.h"
#include "prefs/DebugLog.h"
#include "support/crash/ThreadBRV.h"
#include "support/crash/ThreadSystemReport.h"

namespace {

// Pauses for an update, records what happened, and optionally pauses again forever.
class Worker : public ThreadBRV {
 public:
  // Atomic, because the worker thread writes these while the test thread reads them.
  std::atomic<int> steps{0};
  std::atomic<bool> pauseForever{false};
  std::atomic<bool> stoppedInPause{false};

 protected:
  void Run() override {
    // Pauses with reason -1 and returns only after the owner resumes, so steps stays 0 for the
    // length of that pause.
    RequestGUIUpdate(true);
    steps = 1;
    if (pauseForever) {
      try {
        PauseForReason(7);
      } catch (const ThreadStopped&) {
        stoppedInPause = true;
        // Rethrown so that the exception goes on to end the thread; swallowing it would let Run
        // continue and set steps to 2.
        throw;
      }
    }
    steps = 2;
  }
};

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
  QDeadlineTimer deadline(milliseconds);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // time of 0.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(2);
  }
  return true;
}

// The owner's poll, as the pane's timer makes it; true when it handled a pause.
bool Poll(ThreadBRV& worker) {
  if (worker.State() != ThreadBRV::ThreadState::Paused || worker.PauseReasonFinished) return false;
  // Marked before the resume: once running, the worker may pause again at once, and a late mark
  // would make that new pause look handled.
  worker.PauseReasonFinished = true;
  worker.Resume();
  return true;
}

TEST(ThreadBRV, PausesUntilTheOwnerResumesAndHandlesAPauseOnce) {
  GlobalMethods::ClearDebugLog();
  Worker worker;
  worker.start();
  ASSERT_TRUE(WaitFor([&] { return worker.State() == ThreadBRV::ThreadState::Paused; }));
  // Gives a worker that wrongly runs on the time to reach steps = 1.
  QThread::msleep(30);
  EXPECT_EQ(worker.steps.load(), 0);  // nothing more until resumed
  EXPECT_EQ(worker.PauseReason.load(), -1);
  EXPECT_FALSE(worker.PauseReasonFinished.load());
  EXPECT_TRUE(GlobalMethods::DebugLog().contains("Pause thread for reason: -1"));

  EXPECT_TRUE(Poll(worker));
  EXPECT_FALSE(Poll(worker));  // a second poll finds the pause handled
  ASSERT_TRUE(worker.wait(5000));
  EXPECT_EQ(worker.steps.load(), 2);
  EXPECT_EQ(worker.State(), ThreadBRV::ThreadState::NotRunning);
}

TEST(ThreadBRV, PausingAThreadThatIsNotRunningRaises) {
  Worker worker;
  worker.pauseForever = true;
  GlobalMethods::ClearDebugLog();
  // Not started.
  EXPECT_THROW(worker.PauseForReason(3), UnsupportedOperationException);
  // The refused call must leave the reason as it was: 0 before the start, and -1 during the
  // worker's own pause below.
  EXPECT_EQ(worker.PauseReason.load(), 0);
  worker.start();
  ASSERT_TRUE(WaitFor([&] { return worker.State() == ThreadBRV::ThreadState::Paused; }));
  // Paused: asked from the owner's thread.
  EXPECT_THROW(worker.PauseForReason(3), UnsupportedOperationException);
  EXPECT_EQ(worker.PauseReason.load(), -1);
  EXPECT_FALSE(worker.PauseReasonFinished.load());
  EXPECT_TRUE(GlobalMethods::DebugLog().contains("ThreadBRV: Tried to pause already paused thread."));
  // The first pause is never resumed here, so without Stop the wait below would run out.
  worker.Stop();
  ASSERT_TRUE(worker.wait(5000));
}

TEST(ThreadBRV, StopEndsAPausedWorkerWithoutTheOwnerWaiting) {
  Worker worker;
  worker.pauseForever = true;
  worker.start();
  ASSERT_TRUE(WaitFor([&] { return worker.State() == ThreadBRV::ThreadState::Paused; }));
  Poll(worker);
  // Paused is the state of both pauses; only reason 7 shows that the worker has reached the
  // second.
  ASSERT_TRUE(WaitFor([&] { return worker.PauseReason.load() == 7; }));
  QElapsedTimer clock;
  clock.start();
  worker.Stop();
  // Stop only asks for the end and returns; waiting for the thread is left to wait below.
  EXPECT_LT(clock.elapsed(), 100);
  ASSERT_TRUE(worker.wait(5000));
  EXPECT_TRUE(worker.stoppedInPause.load());
  EXPECT_EQ(worker.steps.load(), 1);
  EXPECT_EQ(worker.State(), ThreadBRV::ThreadState::NotRunning);
}

// Released while it waits, or once it has ended (the release then comes after its finished signal).
TEST(ThreadBRV, AReleasedWorkerDeletesItselfOnceEnded) {
  for (const bool endedFirst : {false, true}) {
    SCOPED_TRACE(endedFirst ? "ended first" : "released while paused");
    // On the heap, because the worker deletes itself after StopAndRelease. The QPointer turns null
    // at that moment, which is how the test observes it.
    QPointer<Worker> worker = new Worker;
    worker->pauseForever = true;
    worker->start();
    ASSERT_TRUE(WaitFor([&] { return worker->State() == ThreadBRV::ThreadState::Paused; }));
    if (endedFirst) {
      worker->Stop();
      ASSERT_TRUE(worker->wait(5000));
    }
    worker->StopAndRelease();
    QDeadlineTimer deadline(5000);
    while (worker && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(worker.isNull());
  }
}

TEST(ThreadSystemReport, WithoutObtainProfileItPausesOnceAndEndsEmpty) {
  ThreadSystemReport worker;
  worker.start();
  ASSERT_TRUE(WaitFor([&] { return worker.State() == ThreadBRV::ThreadState::Paused; }));
  EXPECT_EQ(worker.PauseReason.load(), -1);
  Poll(worker);
  ASSERT_TRUE(worker.wait(5000));
  EXPECT_TRUE(worker.SystemProfileResult().isEmpty());
}

TEST(ThreadSystemReport, WithObtainProfileItBuildsTheDetailedReport) {
  ThreadSystemReport worker;
  worker.ObtainProfile = true;
  worker.start();
  ASSERT_TRUE(WaitFor([&] { return worker.State() == ThreadBRV::ThreadState::Paused; }));
  // Nothing is built before the first pause has been handled.
  EXPECT_TRUE(worker.SystemProfileResult().isEmpty());
  Poll(worker);
  // Longer than the other waits, since this report is made from the real machine and not from a
  // fixture.
  ASSERT_TRUE(worker.wait(30000));
  const QString report = worker.SystemProfileResult();
  EXPECT_TRUE(report.startsWith("==> Basic Information <==\n"));
  EXPECT_TRUE(report.contains("\n==> Detailed Information <=="));
  EXPECT_FALSE(report.contains(QDir::homePath()));
}

}  // namespace
