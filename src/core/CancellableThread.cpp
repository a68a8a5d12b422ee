#include "core/CancellableThread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

void CancellableThread::RequestCancel() {
  QMutexLocker lock(&mSleepLock);
  mCancel.store(true);
  mWake.wakeAll();
}

bool CancellableThread::SleepFor(unsigned long milliseconds) {
  QMutexLocker lock(&mSleepLock);
  const QDeadlineTimer deadline{qint64(milliseconds)};
  while (!mCancel.load()) {
    if (!mWake.wait(&mSleepLock, deadline)) break;
  }
  return !mCancel.load();
}

void CancellableThread::ReleaseWhenEnded() {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  // Already ended (or never started): the finished signal may be gone, so delete now.
  if (!isRunning()) deleteLater();
}
