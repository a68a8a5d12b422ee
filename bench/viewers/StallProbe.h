#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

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
