#include "common/SaveSeamForTests.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "files/stage/SaveTestSeam.h"

namespace SaveTestSeam {

namespace {

class TestSeam : public Seam {
 public:
  void Reach(const QString& step) override {
    Hook hook;
    {
      QMutexLocker locker(&mLock);
      hook = mHook;
    }
    // Run unlocked: a hook may set another.
    if (hook) hook(step);
  }

  bool Refuses(const char* call) override {
    QMutexLocker locker(&mLock);
    return !mRefused.isEmpty() && mRefused.contains(QLatin1String(call));
  }

  void SetHook(Hook hook) {
    QMutexLocker locker(&mLock);
    mHook = std::move(hook);
  }

  void Refuse(const QString& call, bool refused) {
    QMutexLocker locker(&mLock);
    mRefused.removeAll(call);
    if (refused) mRefused.append(call);
  }

 private:
  QMutex mLock;
  Hook mHook;
  QStringList mRefused;
};

// Installed once and never removed: a save on another thread may still be at a point.
TestSeam& TheSeam() {
  static TestSeam* seam = [] {
    auto* made = new TestSeam;
    Install(made);
    return made;
  }();
  return *seam;
}

}  // namespace

void Set(Hook hook) { TheSeam().SetHook(std::move(hook)); }

void RefuseCall(const QString& call, bool refused) { TheSeam().Refuse(call, refused); }

}  // namespace SaveTestSeam
