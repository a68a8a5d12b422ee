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
