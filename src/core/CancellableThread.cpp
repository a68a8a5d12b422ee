#include "core/CancellableThread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTimer>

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
  connect(this, &QThread::finished, this, &CancellableThread::DeleteSoon);
  // Already ended (or never started): no finished signal is to come, so delete now.
  if (!isRunning()) {
    DeleteSoon();
    return;
  }
  // The finished signal may have gone just before the connection, while the thread still counted
  // as running: look again until it has stopped.
  auto* check = new QTimer(this);
  connect(check, &QTimer::timeout, this, [this] {
    if (!isRunning()) DeleteSoon();
  });
  check->start(50);
}

// Asked for from an event of the object's own thread, as a queued finished signal would: a
// deferred delete asked for outside any event is kept until an event loop starts.
void CancellableThread::DeleteSoon() { QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection); }
