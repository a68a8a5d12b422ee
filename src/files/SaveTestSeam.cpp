#include "files/SaveTestSeam.h"

#include <QMutex>
#include <QMutexLocker>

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
  if (hook) hook(QString::fromLatin1(step));
}

}  // namespace SaveTestSeam
