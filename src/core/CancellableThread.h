#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// A worker thread that is stopped by asking: its run() polls IsCancelled() and sleeps only
// through SleepFor(), which a cancel request wakes at once.
class CancellableThread : public QThread {
  Q_OBJECT
 public:
  using QThread::QThread;

  void RequestCancel();
  bool IsCancelled() const { return mCancel.load(); }
  // Clears the flag before a new run.
  void ResetCancel() { mCancel.store(false); }
  // Lets the thread delete itself once it has ended, or at once when it is not running; the
  // owner must not touch it afterwards. Asking it to stop first is the owner's part.
  void ReleaseWhenEnded();

 protected:
  // Sleeps up to `milliseconds`; false when a cancel request ended the sleep.
  bool SleepFor(unsigned long milliseconds);

 private:
  std::atomic<bool> mCancel{false};
  QMutex mSleepLock;
  QWaitCondition mWake;
};
