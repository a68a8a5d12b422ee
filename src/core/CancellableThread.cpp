#include "core/CancellableThread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

CancellableThread::CancellableThread(QObject* parent) : QThread(parent) {
  // Told on the thread itself, before it stops counting as running: a release that comes while
  // the thread ends meets either this flag or its own, never neither.
  connect(
      this, &QThread::finished, this,
      [this] {
        mEnded.store(true);
        if (mReleased.load()) DeleteSoon();
      },
      Qt::DirectConnection);
  connect(this, &QThread::started, this, [this] { mEnded.store(false); }, Qt::DirectConnection);
}

void CancellableThread::RequestCancel() {
  QMutexLocker lock(&mSleepLock);
  mCancel.Cancel();
  mWake.wakeAll();
}

bool CancellableThread::SleepFor(unsigned long milliseconds) {
  QMutexLocker lock(&mSleepLock);
  const QDeadlineTimer deadline{qint64(milliseconds)};
  while (!mCancel.IsCancelled()) {
    if (!mWake.wait(&mSleepLock, deadline)) break;
  }
  return !mCancel.IsCancelled();
}

void CancellableThread::ReleaseWhenEnded() {
  mReleased.store(true);
  // Already ended (or never started): no finished signal is to come, so delete now.
  if (mEnded.load() || !isRunning()) DeleteSoon();
}

// Asked for from an event of the object's own thread, as a queued finished signal would: a
// deferred delete asked for outside any event is kept until an event loop starts.
void CancellableThread::DeleteSoon() { QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection); }
