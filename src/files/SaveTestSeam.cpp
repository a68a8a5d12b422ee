/*
 * Keeps one hook and a list of refused call names behind a single mutex, so a test may set them
 * while other threads pass through.
 */
#include "files/SaveTestSeam.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace SaveTestSeam {

namespace {

QMutex& Lock() {
  static QMutex lock;
  return lock;
}

Hook& Current() {
  static Hook hook;
  return hook;
}

QStringList& Refused() {
  static QStringList calls;
  return calls;
}

}  // namespace

void Set(Hook hook) {
  QMutexLocker locker(&Lock());
  Current() = std::move(hook);
}

void Reach(const char* step) {
  Hook hook;
  {
    QMutexLocker locker(&Lock());
    hook = Current();
  }
  // Runs on a copy outside the lock; the mutex is not recursive, and a hook may itself call Set or
  // RefuseCall.
  if (hook) hook(QString::fromLatin1(step));
}

void RefuseCall(const QString& call, bool refused) {
  QMutexLocker locker(&Lock());
  Refused().removeAll(call);
  if (refused) Refused().append(call);
}

bool CallRefused(const char* call) {
  QMutexLocker locker(&Lock());
  return !Refused().isEmpty() && Refused().contains(QLatin1String(call));
}

}  // namespace SaveTestSeam
