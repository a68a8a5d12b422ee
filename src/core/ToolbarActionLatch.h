#pragma once

#include <QString>

#include <utility>

// A toolbar press is not carried out inside its event: the window holds it here, runs it from
// its deferred-action queue about 1 ms later, and only while the generation of the window's
// work and its file are what they were at the press. One press at a time: another press is
// refused while one waits or runs. Main thread only.
class ToolbarActionLatch {
 public:
  struct Press {
    QString Identifier;  // empty: nothing was held
    QString File;
    qint64 Generation = 0;
  };

  bool IsPending() const { return !mHeld.Identifier.isEmpty(); }
  bool IsDispatching() const { return mDispatching; }
  // Neither waiting nor running.
  bool IsFree() const { return !IsPending() && !mDispatching; }

  // Holds the press; false (and nothing held) while another waits or runs.
  bool Hold(const QString& identifier, const QString& file, qint64 generation) {
    if (!IsFree() || identifier.isEmpty()) return false;
    mHeld = Press{identifier, file, generation};
    return true;
  }
  // The held press, which the latch lets go of.
  Press Take() { return std::exchange(mHeld, Press{}); }
  void Clear() { mHeld = Press{}; }
  // The press still belongs to the window's document as it is now.
  static bool StillCurrent(const Press& press, const QString& file, qint64 generation) {
    return press.Generation == generation && press.File == file;
  }

  // Runs the command with the latch dispatching; after runs once it has ended, however it ends.
  template <typename Run, typename After>
  void Dispatch(Run&& run, After&& after) {
    mDispatching = true;
    try {
      run();
    } catch (...) {
      mDispatching = false;
      after();
      throw;
    }
    mDispatching = false;
    after();
  }

 private:
  Press mHeld;
  bool mDispatching = false;
};
