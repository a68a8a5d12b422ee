#include "common/DataEditorSeamForTests.h"

#include <QMutex>
#include <QMutexLocker>

#include "dataeditor/DataEditorTestSeam.h"

namespace DataEditorTestSeam {

namespace {

class TestSeam : public Seam {
 public:
  void AfterStamp(const DataEditorRequest& request) override {
    Hook hook;
    {
      QMutexLocker locker(&mLock);
      hook = mHook;
    }
    // Run unlocked: a hook may wait for the test's thread, which may set another.
    if (hook) hook(request);
  }

  void SetHook(Hook hook) {
    QMutexLocker locker(&mLock);
    mHook = std::move(hook);
  }

 private:
  QMutex mLock;
  Hook mHook;
};

// Installed once and never removed: a job on a worker may still be at the point.
TestSeam& TheSeam() {
  static TestSeam* seam = [] {
    auto* made = new TestSeam;
    Install(made);
    return made;
  }();
  return *seam;
}

}  // namespace

void SetAfterStamp(Hook hook) { TheSeam().SetHook(std::move(hook)); }

}  // namespace DataEditorTestSeam
