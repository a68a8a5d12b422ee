#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest gap between ticks of a 1 ms timer while it runs: how long the window's main
// loop was kept from answering. Shared by the document-window benchmarks.
class StallProbe {
 public:
  StallProbe() {
    mTimer.setInterval(1);
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
      const qint64 now = mClock.nsecsElapsed();
      if (mLast >= 0) mLongest = std::max(mLongest, now - mLast);
      mLast = now;
    });
    mClock.start();
    mTimer.start();
  }
  double LongestMilliseconds() const { return static_cast<double>(mLongest) / 1e6; }
  // Starts a new measurement, for the next step of a run; answers the longest so far.
  double Restart() {
    const double longest = LongestMilliseconds();
    mLongest = 0;
    mLast = -1;
    return longest;
  }

 private:
  QTimer mTimer;
  QElapsedTimer mClock;
  qint64 mLast = -1;
  qint64 mLongest = 0;
};

// Runs the event loop until done() holds or the time is up; answers done(). Unlike
// QTest::qWaitFor, which sleeps 10 ms between rounds of events, the loop blocks only until
// the next event or timer, as the application's own loop does, so a window's timers fire on
// time and the harness adds nothing to what it measures.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  const QDeadlineTimer deadline(timeoutMs);
  QEventLoop loop;
  QTimer check;
  check.setInterval(1);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  check.start();
  loop.exec();
  return done();
}

// Posts one typed key to a search field and answers how long it took to show there, in
// milliseconds (-1 when it never did): what a user waits for while the window is busy.
inline double KeyShownMilliseconds(QLineEdit* field) {
  QElapsedTimer clock;
  double shown = -1;
  const auto seen = QObject::connect(field, &QLineEdit::textChanged, field, [&] {
    if (shown < 0) shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  });
  field->setFocus();
  clock.start();
  QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
  (void)RunEventsUntil([&] { return shown >= 0; }, 900000);
  QObject::disconnect(seen);
  return shown;
}
