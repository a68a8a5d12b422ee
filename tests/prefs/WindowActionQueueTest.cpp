/*
 * Drives the window action queue of CoreBasicUI through scripted scenarios and checks that the
 * queue and its QTimer agree after each step. Scheduling inserts by deadline, taking removes at
 * most one due entry, and both set the timer for the entry at the front. The scenarios replace the
 * clock and call TakeWindowAction themselves in place of the timer signal, so their intervals are
 * exact. A last test uses a real timer and event loop.
 */
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

#include "core/NilObjectException.h"
#include "prefs/CoreBasicUI.h"

namespace {

// One step of a scenario and what must hold after it. Time is stepped by hand.
struct Step {
  enum Kind { Schedule, Cancel, Take, Advance } kind;
  QString name;        // action to schedule or cancel; for Take the expected name, "-" for none
  double amount = 0;   // Schedule: delay in ms; Advance: microseconds
  int interval = 0;    // afterwards: -1 timer off, N > 0 running every N ms, 0 not checked
};

Step Sched(const char* name, double delay, int interval = 0) { return {Step::Schedule, name, delay, interval}; }
Step Cancel(const char* name, int interval = 0) { return {Step::Cancel, name, 0, interval}; }
Step Take(const char* expected, int interval = 0) { return {Step::Take, expected, 0, interval}; }
// Takes microseconds while Sched takes milliseconds: Wait(10000) passes a delay of 10.
Step Wait(double micros) { return {Step::Advance, QString(), micros, 0}; }

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Expected intervals follow from the time left, rounded up and at least 1 ms. In the early take, x
// is due at 5000 µs: after 2500 the rest is 2500, so 3 ms; after 1000 more it is 1500, so 2 ms.
// Rounding down would fire too early. An entry already due behind the one taken gives 1 ms, so it
// leaves at the next firing.
std::vector<Scenario> Scenarios() {
  return {
      {"EqualDeadlinesLeaveInScheduleOrderOnePerFiring",
       {Sched("A", 10, 10), Sched("B", 10, 10), Sched("C", 10, 10), Wait(10000), Take("A", 1), Take("B", 1),
        Take("C", -1), Take("-", -1)}},
      {"EarlierEntryJumpsAheadAndRearms",
       {Sched("slow", 100, 100), Sched("fast", 1, 1), Wait(1000), Take("fast", 99), Take("-", 99), Wait(99000),
        Take("slow", -1)}},
      {"LaterEntryBehindLeavesTheTimerAlone",
       {Sched("first", 100, 100), Wait(50000), Sched("later", 200, 100), Wait(50000), Take("first", 150),
        Wait(150000), Take("later", -1)}},
      {"NegativeDelayIsDueAtOnce", {Sched("now", -50, 1), Take("now", -1)}},
      {"EarlyTakeRemovesNothingAndRoundsTheRestUp",
       {Sched("x", 5, 5), Wait(2500), Take("-", 3), Wait(1000), Take("-", 2), Wait(1500), Take("x", -1)}},
      {"DueEntriesComeOutInQueueOrder",
       {Sched("b", 2), Sched("a", 1), Sched("c", 3), Wait(5000), Take("a", 1), Take("b", 1), Take("c", -1)}},
      {"CancelUnknownNameDoesNotTouchTheTimer", {Sched("A", 100, 100), Wait(50000), Cancel("zzz", 100)}},
      {"CancelOfEveryEntryStopsTheTimer", {Sched("A", 10), Sched("A", 20), Cancel("A", -1), Take("-", -1)}},
      {"CancelOfTheEarliestRearmsForTheNext",
       {Sched("A", 10), Sched("B", 100), Wait(5000), Cancel("A", 95), Wait(95000), Take("B", -1)}},
      {"CancelOfLaterEntriesKeepsTheTimer", {Sched("A", 10), Sched("B", 100), Wait(5000), Cancel("B", 10)}},
      {"CancelIgnoresLetterCase",
       {Sched("PerformToolbarAction", 1), Sched("Other", 5), Sched("PerformToolbarAction", 7),
        Cancel("performtoolbaraction", 5), Wait(10000), Take("Other", -1), Take("-", -1)}},
      {"TakeOnAnEmptyQueueLeavesTheTimerOff", {Take("-", -1)}},
  };
}

class WindowActionScenario : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    mNow = 1e9;
    // The lambda refers to this fixture, so TearDown has to remove it before the object is gone.
    CoreBasicUI::SetWindowActionClock([this] { return mNow; });
  }
  void TearDown() override { CoreBasicUI::SetWindowActionClock(nullptr); }
  double mNow = 0;
};

TEST_P(WindowActionScenario, KeepsQueueAndTimerTogether) {
  // No events are processed in this test, so the timer never fires by itself; its interval is just
  // read. interval() gives the value last set, not the time left, so an unchanged 100 halfway
  // through shows that the timer was not started again.
  QTimer timer;
  WindowActionQueue queue;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(::testing::Message() << "step " << index++);
    switch (step.kind) {
      case Step::Schedule:
        // The payload is built from the name, so a take can check that both stayed together.
        CoreBasicUI::ScheduleWindowAction(&timer, queue, qint64(step.amount), step.name, step.name + "-payload");
        break;
      case Step::Cancel:
        CoreBasicUI::CancelWindowAction(&timer, queue, step.name);
        break;
      case Step::Advance:
        mNow += step.amount;
        break;
      case Step::Take: {
        const auto taken = CoreBasicUI::TakeWindowAction(&timer, queue);
        if (step.name == "-") {
          EXPECT_FALSE(taken.has_value());
        } else {
          // Must stop here when nothing was taken, because the next lines dereference the result.
          ASSERT_TRUE(taken.has_value());
          EXPECT_EQ(taken->Name.toStdString(), step.name.toStdString());
          EXPECT_EQ(taken->Payload.toString().toStdString(), (step.name + "-payload").toStdString());
        }
        break;
      }
    }
    // Equal deadlines are allowed; their order is covered by the names the scenarios expect.
    for (qsizetype i = 1; i < queue.size(); ++i) EXPECT_LE(queue.at(i - 1).Deadline, queue.at(i).Deadline);
    if (step.interval < 0) {
      EXPECT_FALSE(timer.isActive());
    } else if (step.interval > 0) {
      EXPECT_TRUE(timer.isActive());
      // A repeating timer keeps firing while entries remain, even if a firing took nothing.
      EXPECT_FALSE(timer.isSingleShot());
      EXPECT_EQ(timer.interval(), step.interval);
    }
    // Holds after each step, also where the scenario gives no interval.
    EXPECT_EQ(timer.isActive(), !queue.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Ordering, WindowActionScenario, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowActionQueue, NullTimerRaisesAndHugeDelaysStillArm) {
  WindowActionQueue queue;
  EXPECT_THROW(CoreBasicUI::ScheduleWindowAction(nullptr, queue, 1, "A"), NilObjectException);
  EXPECT_THROW(CoreBasicUI::TakeWindowAction(nullptr, queue), NilObjectException);
  QTimer timer;
  // About 4.6e15 ms still fits a qint64 when counted in microseconds, but is far beyond the int a
  // QTimer interval holds. It has to be limited, not wrapped to zero or below.
  CoreBasicUI::ScheduleWindowAction(&timer, queue, std::numeric_limits<qint64>::max() / 2000, "far");
  EXPECT_TRUE(timer.isActive());
  EXPECT_GT(timer.interval(), 0);
}

TEST(WindowActionQueue, FiresThroughTheEventLoop) {
  QTimer timer;
  WindowActionQueue queue;
  QStringList seen;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto action = CoreBasicUI::TakeWindowAction(&timer, queue)) seen.append(action->Name);
  });
  CoreBasicUI::ScheduleWindowAction(&timer, queue, 20, "second");
  // Due earlier than the entry already waiting, so it has to go in front and shorten the running
  // timer.
  CoreBasicUI::ScheduleWindowAction(&timer, queue, 1, "first");
  // The bound makes a lost firing fail the comparison below instead of hanging the run. With 1 ms
  // of sleep per round, 200 rounds leave ample time for the 20 ms entry.
  for (int i = 0; i < 200 && seen.size() < 2; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  EXPECT_EQ(seen, (QStringList{"first", "second"}));
  EXPECT_FALSE(timer.isActive());
}

}  // namespace
