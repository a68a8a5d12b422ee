#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include "core/CancelToken.h"

// A worker thread that is stopped by asking: its run() polls IsCancelled() and sleeps only
// through SleepFor(), which a cancel request wakes at once.
class CancellableThread : public QThread {
  Q_OBJECT
 public:
  using QThread::QThread;

  void RequestCancel();
  bool IsCancelled() const { return mCancel.IsCancelled(); }
  // Lets the thread delete itself once it has ended, or at once when it is not running; the
  // owner must not touch it afterwards. Asking it to stop first is the owner's part.
  void ReleaseWhenEnded();

 protected:
  // Sleeps up to `milliseconds`; false when a cancel request ended the sleep.
  bool SleepFor(unsigned long milliseconds);

 private:
  void DeleteSoon();

  CancelToken mCancel;
  QMutex mSleepLock;
  QWaitCondition mWake;
};
