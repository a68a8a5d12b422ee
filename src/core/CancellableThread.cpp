#include "core/CancellableThread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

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
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  // Already ended (or never started): the finished signal may be gone, so delete now.
  if (!isRunning()) deleteLater();
}
